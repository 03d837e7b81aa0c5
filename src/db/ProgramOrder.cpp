/*
 * Sorts one template list's rows in place with stable sorts: SR rows by their order index, the
 * other non-Client kinds by name.
 */
#include "ProgramOrder.h"

#include <algorithm>

#include "PMData_u.h"

namespace velquin {

void SortTemplateList(std::vector<TTherapyRow>& rows, TProgramKind kind, const TDataDef& dataDef) {
    if (kind == TProgramKind::SR) {
        std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
            return SROrderIndex(dataDef, a.ID) < SROrderIndex(dataDef, b.ID);
        });
    } else if (kind != TProgramKind::Client) {
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            return QString::compare(a.Name, b.Name, Qt::CaseInsensitive) < 0;
        });
    }
}

}  // namespace velquin
