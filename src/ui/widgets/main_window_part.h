#pragma once

namespace tessaron::ui {

// A group of the main window's controls owned by one subsystem (the keyboard view, the profile
// buttons, the lighting panel). The main window creates its parts once and has them place their
// controls with its skin; each part binds the commands of its controls and menu items, and its
// timers, to its own slots (CBaseDialog::BindCommand, BindTimer), so an id belongs to one part.
// The window hands every other event on to each part in turn. All calls arrive on the UI thread.
class MainWindowPart {
 public:
  virtual ~MainWindowPart() = default;

  // Creates and places the part's controls and binds their commands and its timers (the window's
  // skin is loaded).
  virtual void Build() = 0;
  // The texts of the given language index are to be shown.
  virtual void OnLanguage(int index) { (void)index; }
  // The working copy was rebuilt from the keyboard, or the keyboard's profile changed.
  virtual void OnProfileReloaded() {}
  // The keyboard switched its profile by itself; the current profile is already taken from it.
  // Parts that need no more than a reload leave this to OnProfileReloaded.
  virtual void OnKeyboardProfileSwitched() { OnProfileReloaded(); }
  // The keyboard toggled its A/B key bank.
  virtual void OnBankChanged() {}
  // The keyboard went away: close what edits it.
  virtual void OnKeyboardRemoved() {}
  // The keyboard was unplugged (false) or is back (true): what writes to it is disabled while it
  // is away, and what closes says why.
  virtual void OnKeyboardPresence(bool present) { (void)present; }
};

}  // namespace tessaron::ui
