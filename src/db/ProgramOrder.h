#pragma once
// The order in which the template lists show their programs, without any widget: the program
// trees and the command line sort with the same rule.

#include <vector>

#include "DBData.h"

namespace velquin {

class TDataDef;

/// Sorts the rows of one template list as its tree shows them. SR: by the position of the
/// program's ID in the SR order list ("StandardSort.txt"), an ID that is not listed first.
/// CUSTOM and ER: by name, case-insensitive. Client programs keep their order. Rows with equal
/// keys keep the order the list query gave them.
void SortTemplateList(std::vector<TTherapyRow>& rows, TProgramKind kind, const TDataDef& dataDef);

}  // namespace velquin
