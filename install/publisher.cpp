#include "install/publisher.h"

#include "build_settings.h"
#include "package/manifest.h"

namespace zipsetup {

Publisher KitPublisher() {
  return {settings::kPublisher, settings::kPublisherUrl, settings::kSupportEmail, true};
}

Publisher PublisherOf(const Manifest& manifest) {
  Publisher publisher = KitPublisher();
  if (manifest.publisher) {
    // The kit's address and contact belong to the kit's name alone.
    publisher = {*manifest.publisher, "", "", false};
  }
  if (manifest.publisher_url) publisher.url = *manifest.publisher_url;
  if (manifest.support_contact) publisher.contact = *manifest.support_contact;
  return publisher;
}

std::string PublisherLogText(const Publisher& publisher) {
  std::string text = publisher.name.empty() ? "none named" : publisher.name;
  for (const std::string* part : {&publisher.url, &publisher.contact}) {
    if (!part->empty()) text += ", " + *part;
  }
  if (publisher.kit) text += " (the kit's name: the package names no publisher)";
  return text;
}

}  // namespace zipsetup
