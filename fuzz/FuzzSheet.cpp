// Feeds arbitrary table replies to the table calculator's sheet builder and recalculates
// the result. Input layout: one byte whose low two bits pick the calculation kind, then
// the column reply, a NUL byte and the row reply (both UTF-8 text).

#include "calc/CalcClass.h"
#include "modules/VelkCalcSheet.h"
#include "platform/DataGrid.h"

#include <QApplication>
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_sheet";
    static char *argv[] = {name, nullptr};
    // Never destroyed: tearing Qt down in the exit handlers would outlive what it needs.
    static QApplication *app = new QApplication(argc, argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int calcType = data[0] & 3;
    const auto *text = reinterpret_cast<const char *>(data + 1);
    const std::size_t length = size - 1;
    const auto *separator = static_cast<const char *>(std::memchr(text, '\0', length));
    const std::size_t titleLength = separator ? static_cast<std::size_t>(separator - text) : length;
    const QString titles = QString::fromUtf8(text, static_cast<qsizetype>(titleLength));
    const QString rows = separator ? QString::fromUtf8(separator + 1, static_cast<qsizetype>(length - titleLength - 1))
                                   : QString();

    DataGrid grid;
    VelkCalcSheet::ColumnRoles roles;
    const bool built = VelkCalcSheet::LoadCountTable(grid, calcType, titles, [&rows] { return rows; }, roles);
    if (built != !titles.isEmpty())
        __builtin_trap();
    for (const int role : {roles.FNameCol, roles.FResultCol, roles.FFormulaCol}) {
        if (role < -1 || role >= grid.ColCount())
            __builtin_trap();
    }
    // An edit of each of the first rows, as the frame recalculates after it.
    const int edits = calcType == VelkCalcSheet::SheetMode ? std::min(grid.RowCount() - 1, 1)
                                                           : std::min(grid.RowCount() - 1, 20);
    for (int row = 1; row <= edits; ++row) {
        try {
            VelkCalcSheet::Recalculate(grid, calcType, roles, row);
        } catch (const ECalcError &) {
        }
    }
    return 0;
}
