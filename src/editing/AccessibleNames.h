#pragma once
// What a screen reader says for the controls that show no text of their own: the picture
// buttons, the lists, trees and grids, and the fields whose title is a separate label. One
// table, by object name, serves every page and dialog; each of them names its controls once
// they are built.

class QWidget;

namespace velquin {

/// Gives `root` and every control under it that the table knows its accessible name and
/// description, unless the control already has them. The day grids ("Day1Tree" ...) are
/// named after their day's title.
void NameControls(QWidget* root);

}  // namespace velquin
