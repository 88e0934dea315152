/*
 * Tells whether high contrast is on, asking the function set as a replacement if there is one and
 * the system otherwise; a system call that fails counts as off.
 */
#include "ui/HighContrast.h"

#include <windows.h>

#include <utility>

namespace quorvane {
namespace {

HighContrastQuery& Query() {
    static HighContrastQuery query;
    return query;
}

}  // namespace

bool HighContrastOn() {
    if (Query()) return Query()();
    HIGHCONTRASTA setting{};
    setting.cbSize = sizeof setting;
    return SystemParametersInfoA(SPI_GETHIGHCONTRAST, sizeof setting, &setting, 0) != FALSE &&
           (setting.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

HighContrastQuery SetHighContrastQuery(HighContrastQuery query) { return std::exchange(Query(), std::move(query)); }

}  // namespace quorvane
