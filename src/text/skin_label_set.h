#pragma once

namespace tessaron::text {

// Which label section of Main.ini the main window shows, as language.ini chooses it.
enum class SkinLabelSet { kControlName, kControlName1, kNone };

}  // namespace tessaron::text
