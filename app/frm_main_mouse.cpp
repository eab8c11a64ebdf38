// Mouse behaviour of the frameless window: dragging, the hover styles of the
// two arrow buttons and the publisher link, and the shape buttons' hit test.
#include "app/frm_main.h"
#include "system/text.h"
#include "ui/geometry.h"

namespace zipsetup {

namespace {

// The whole box of a shape counts, so the corners beside a triangle too.
bool ReleasedOnShape(const ui::Control& shape, int x, int y) {
  return ui::PointInRect(ui::Point{x, y}, ui::Rect{0, 0, shape.width(), shape.height()});
}

}  // namespace

void TfrmMain::FormMouseDown(ui::MouseButton, int x, int y) {
  FDragging = true;
  FDragX = x;
  FDragY = y;
}

void TfrmMain::FormMouseMove(int x, int y) {
  if (!FDragging) return;
  // The pointer keeps its place on the pressed control.
  SetBounds(left() + x - FDragX, top() + y - FDragY, client_width(), client_height());
}

void TfrmMain::FormMouseUp(ui::MouseButton, int, int) { FDragging = false; }

void TfrmMain::lblCloseClick() { Close(); }

void TfrmMain::lblCloseMouseEnter() {
  lblClose.SetBold(true);
  lblClose.SetUnderline(true);
}

void TfrmMain::lblCloseMouseLeave() {
  lblClose.SetBold(true);
  lblClose.SetUnderline(false);
}

// Once a run has started, "Install" keeps the style the run gave it.
void TfrmMain::lblInstallMouseEnter() {
  if (FInstalling) return;
  lblInstall.SetBold(true);
  lblInstall.SetUnderline(true);
}

void TfrmMain::lblInstallMouseLeave() {
  if (FInstalling) return;
  lblInstall.SetBold(true);
  lblInstall.SetUnderline(false);
}

void TfrmMain::lblSiteClick() {
  // The package's address, so only a web address goes to the shell.
  if (IsWebAddress(FPublisher.url)) toolkit().OpenAddress(FPublisher.url);
}

void TfrmMain::lblSiteMouseEnter() { lblSite.SetUnderline(IsWebAddress(FPublisher.url)); }

void TfrmMain::lblSiteMouseLeave() { lblSite.SetUnderline(false); }

void TfrmMain::shpClose1MouseUp(const ui::Control& shape, ui::MouseButton, int x, int y) {
  if (ReleasedOnShape(shape, x, y)) lblCloseClick();
}

void TfrmMain::shpInstall1MouseUp(const ui::Control& shape, ui::MouseButton, int x, int y) {
  if (ReleasedOnShape(shape, x, y)) lblInstallClick();
}

}  // namespace zipsetup
