// Message boxes, the folder dialog and the shell's open, for Win32Toolkit.

#include <windows.h>
// windows.h first: the other system headers build on it.
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "system/win32/com_ptr.h"
#include "system/win32/services_win32.h"
#include "system/win32/unique_handle.h"
#include "system/win32/utf.h"
#include "ui/win32/toolkit_win32.h"

namespace zipsetup::ui::win32 {
namespace {

using zipsetup::win32::ComPtr;
using zipsetup::win32::Narrow;
using zipsetup::win32::UniqueCoTaskMem;
using zipsetup::win32::Widen;

// The captions of the toolkit's standard boxes.
const wchar_t* CaptionOf(MessageKind kind) {
  // No default label: kConfirmation leaves the switch for the return below, which also covers a
  // value outside the enum.
  switch (kind) {
    case MessageKind::kWarning:
      return L"Warning";
    case MessageKind::kError:
      return L"Error";
    case MessageKind::kInformation:
      return L"Information";
    case MessageKind::kConfirmation:
      break;
  }
  return L"Confirmation";
}

UINT IconOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::kWarning:
      return MB_ICONWARNING;
    case MessageKind::kError:
      return MB_ICONERROR;
    case MessageKind::kInformation:
      return MB_ICONINFORMATION;
    case MessageKind::kConfirmation:
      break;
  }
  return MB_ICONQUESTION;
}

using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// Yes and Cancel: only the task dialog of comctl32 version 6 has that pair of
// buttons. Nothing when that version is not loaded.
// Line breaks as CR LF: a lone CR breaks lines in a message box, but the task
// dialog's text is not promised to treat it so.
std::wstring WithCrLf(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    // A CR that ends the text or has no LF after it gets one, so "a\rb" becomes "a\r\nb" while an
    // existing CR LF stays as it is. The size test must come first, as it guards the look at the
    // next character.
    if (text[i] == L'\r' && (i + 1 == text.size() || text[i + 1] != L'\n')) out += L'\n';
  }
  return out;
}

// An empty result means that no answer was obtained, not that the user declined; ShowMessage then
// falls back to a plain message box.
std::optional<MessageResult> AskYesCancel(HWND owner, MessageKind kind, const std::wstring& text) {
  // Looked up at run time because older versions of comctl32 do not export it, and a static import
  // would keep the program from starting there.
  const auto task_dialog = zipsetup::win32::LookUpFunction<TaskDialogIndirectFn>(
      ::GetModuleHandleW(L"comctl32.dll"), "TaskDialogIndirect");
  if (!task_dialog) return std::nullopt;
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | (owner ? TDF_POSITION_RELATIVE_TO_WINDOW : 0);
  config.dwCommonButtons = TDCBF_YES_BUTTON | TDCBF_CANCEL_BUTTON;
  config.pszWindowTitle = CaptionOf(kind);
  switch (kind) {
    case MessageKind::kWarning:
      config.pszMainIcon = TD_WARNING_ICON;
      break;
    case MessageKind::kError:
      config.pszMainIcon = TD_ERROR_ICON;
      break;
    case MessageKind::kConfirmation:
    // The task dialog has no stock question icon, so a confirmation shows the information one
    // here, unlike in IconOf.
    case MessageKind::kInformation:
      config.pszMainIcon = TD_INFORMATION_ICON;
      break;
  }
  // The config holds only a pointer to the text, so this string has to live until the dialog
  // returns.
  const std::wstring content = WithCrLf(text);
  config.pszContent = content.c_str();
  int pressed = 0;
  if (FAILED(task_dialog(&config, &pressed, nullptr, nullptr))) return std::nullopt;
  // Esc and the close box report IDCANCEL, so everything but Yes counts as Cancel.
  return pressed == IDYES ? MessageResult::kYes : MessageResult::kCancel;
}

// Shows the shell's older folder browser. The item list it returns belongs to the caller and is
// released by the wrapper; null means that the user cancelled.
std::optional<std::string> PickFolderLegacy(HWND owner, const std::wstring& caption) {
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.lpszTitle = caption.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  UniqueCoTaskMem chosen(::SHBrowseForFolderW(&info));
  if (!chosen) return std::nullopt;
  wchar_t path[MAX_PATH] = {};
  // Takes no buffer length and expects room for MAX_PATH characters. It fails for an item with no
  // file system path, which is then treated like a cancel.
  if (!::SHGetPathFromIDListW(static_cast<PCIDLIST_ABSOLUTE>(chosen.get()), path)) {
    return std::nullopt;
  }
  return Narrow(path);
}

}  // namespace

MessageResult Win32Toolkit::ShowMessage(MessageKind kind, const std::string& text,
                                        MessageButtons buttons) {
  const std::wstring wtext = Widen(text);
  HWND owner = Owner();
  if (buttons == MessageButtons::kYesCancel && task_dialog_allowed_) {
    if (auto answer = AskYesCancel(owner, kind, wtext)) return *answer;
  }
  UINT type = IconOf(kind) | (owner ? 0 : MB_TASKMODAL);
  switch (buttons) {
    case MessageButtons::kOk:
      type |= MB_OK;
      break;
    case MessageButtons::kYesNo:
    case MessageButtons::kYesCancel:
      type |= MB_YESNO;
      break;
    case MessageButtons::kRetryCancel:
      type |= MB_RETRYCANCEL;
      break;
  }
  switch (::MessageBoxW(owner, wtext.c_str(), CaptionOf(kind), type)) {
    case IDYES:
      return MessageResult::kYes;
    case IDNO:
      return buttons == MessageButtons::kYesCancel ? MessageResult::kCancel : MessageResult::kNo;
    case IDOK:
      return MessageResult::kOk;
    case IDRETRY:
      return MessageResult::kRetry;
    default:
      return buttons == MessageButtons::kOk ? MessageResult::kOk : MessageResult::kCancel;
  }
}

std::optional<std::string> Win32Toolkit::SelectFolder(const std::string& caption) {
  const std::wstring wcaption = Widen(caption);
  HWND owner = Owner();
  ComPtr<IFileOpenDialog> dialog;
  // Any failure to create the dialog leads to the older browser, including COM not being
  // initialised on this thread.
  if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileOpenDialog, dialog.put_void()))) {
    return PickFolderLegacy(owner, wcaption);  // before Vista
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // SetOptions replaces the whole set, so the flags are added to the ones just read.
  // FOS_FORCEFILESYSTEM limits the choice to items that have the path asked for below.
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  dialog->SetTitle(wcaption.c_str());
  if (FAILED(dialog->Show(owner))) return std::nullopt;  // cancelled, or no dialog at all
  ComPtr<IShellItem> item;
  if (FAILED(dialog->GetResult(item.put()))) return std::nullopt;
  PWSTR path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) return std::nullopt;
  // The caller must free the string from GetDisplayName; owning it before the conversion releases
  // it even if Narrow throws.
  const UniqueCoTaskMem owned(path);
  return Narrow(path);
}

void Win32Toolkit::OpenAddress(const std::string& address) {
  const std::wstring waddress = Widen(address);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Owner of any error box the shell itself shows, for instance when nothing is registered to open
  // the address.
  info.hwnd = Owner();
  info.lpVerb = L"open";
  info.lpFile = waddress.c_str();
  info.nShow = SW_SHOWNORMAL;
  ::ShellExecuteExW(&info);  // the outcome is not looked at
}

}  // namespace zipsetup::ui::win32
