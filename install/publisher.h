// Who makes the application, as the setup names them in its window, the
// uninstall entry and the log: the package's own Publisher, PublisherURL and
// SupportContact lines, or the kit's settings for a package without them.
#pragma once

#include <string>

namespace zipsetup {

struct Manifest;

struct Publisher {
  std::string name;     // may be empty: the package names nobody
  std::string url;      // the web address; empty for none
  std::string contact;  // the support address; empty for none
  bool kit = true;      // the kit's own publisher (no Publisher line)
};

// The kit's publisher, from the build's settings.
Publisher KitPublisher();

// The publisher of the package with `manifest`. The name is the Publisher
// line's, else the kit's; the address and the contact are their lines', and
// the kit's only while the name is the kit's too: a package that names its
// own publisher never shows the kit's web address. Never fails.
Publisher PublisherOf(const Manifest& manifest);

// For the log: "name, address, contact" with the empty parts left out, and
// whether the kit's settings stood in.
std::string PublisherLogText(const Publisher& publisher);

}  // namespace zipsetup
