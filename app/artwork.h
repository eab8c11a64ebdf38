// The window's two pictures, drawn by code so the program carries no image
// files: the publisher's round emblem and the green check mark.
#pragma once

#include <memory>

#include "ui/controls.h"

namespace zipsetup {

// 550 x 550, transparent outside the round emblem.
std::shared_ptr<const ui::Image> PublisherEmblem();
// 64 x 64, transparent around the mark.
std::shared_ptr<const ui::Image> CheckMarkImage();

}  // namespace zipsetup
