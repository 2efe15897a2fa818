#pragma once

#include <QString>

#include <filesystem>
#include <string>
#include <vector>

#include "ui/widgets/base_dialog.h"

class QTableWidget;

namespace tessaron::profiles {

class ProfilesPart;

inline constexpr int kProfileDialogTemplate = 131;
inline constexpr int kIdProfileList = 1007;
inline constexpr int kIdProfileLoad = 1008;
inline constexpr int kIdProfileAdd = 1010;
inline constexpr int kIdProfileDelete = 1011;
inline constexpr int kIdProfileApply = 1012;
inline constexpr char kListUnappliedPromptId[] = "IDS_PROFILE_LIST_UNAPPLIED";

// The profile manager: one row per profile file (tick, name, folder). Its Apply stores the list in
// the settings, sets the keyboard's profile from the ticked row and reloads from the keyboard.
class CTessaron_DlgProfile final : public ui::CBaseDialog {
  Q_OBJECT
 public:
  struct Row {
    std::string name;    // file name without folder or extension
    std::string folder;  // with a trailing separator
  };

  CTessaron_DlgProfile(ProfilesPart& part, QWidget* owner);

  std::vector<Row> Rows() const;
  // The ticked row, or -1.
  int TickedRow() const;
  void TickRow(int row);
  // Whether the dialog holds changes its Apply has not stored.
  bool HasUnapplied() const { return m_unapplied; }
  void SetUnapplied(bool unapplied);
  QTableWidget* List() const { return m_list; }
  // Apply (1012) as the button runs it.
  void Apply();
  // Title and column headers in the window's language.
  void Relabel();

 protected:
  void OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void AddRow(const std::filesystem::path& file);
  void AppendRow(const Row& row, bool ticked);
  void Load();
  void DeleteSelected();
  void OnItemChanged(int row, int column);

  ProfilesPart& m_part;
  QTableWidget* m_list = nullptr;
  bool m_unapplied = false;
  bool m_filling = false;
};

}  // namespace tessaron::profiles
