// The window's two pictures, drawn by code so the program carries no image
// files: the publisher's round emblem and the green check mark. Each is drawn
// at the size asked for, so it stays sharp at every display scale.
#pragma once

#include <memory>

#include "ui/controls.h"

namespace zipsetup {

inline constexpr int kEmblemSize = 550;
inline constexpr int kCheckMarkSize = 64;

// size x size (550 at 96 DPI), transparent outside the round emblem.
std::shared_ptr<const ui::Image> PublisherEmblem(int size = kEmblemSize);
// size x size (64 at 96 DPI), transparent around the mark.
std::shared_ptr<const ui::Image> CheckMarkImage(int size = kCheckMarkSize);

}  // namespace zipsetup
