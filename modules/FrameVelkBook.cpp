/*
 * Defines the handbook frame as a TreeModuleFrame set up by HandbookKind. A leaf click asks
 * GetVelKorinManualType for a page name and opens that page from the manual detail folder, with
 * the browser set silent. The global slot names the live frame.
 */
#include "modules/FrameVelkBook.h"

#include "service/WebClass.h"

TFrmFrameVelkBook *FrmFrameVelkBook = nullptr;

namespace {

const TreeFrameKind HandbookKind{
    .FrameName = "FrmFrameVelkBook",
    .ListRoutine = &WebClass::GetVelKorinManualTypeList,
    .ListKey = "VelKorinTypeList",
    .IndexPage = "/AD/BookIndex.html",
    .PageRoutine = &WebClass::GetVelKorinManualType,
    .DetailFolder = "/Content/VelKorinManualWeb/",
    .LeafAddress = nullptr,
    .Silent = true,
    .IconSet = Pictures::TreeIconSet::Handbook,
    .PanelWidth = 169,
};

} // namespace

TFrmFrameVelkBook::TFrmFrameVelkBook(QWidget *owner)
    : TreeModuleFrame(owner, HandbookKind)
{
    FrmFrameVelkBook = this;
}

TFrmFrameVelkBook::~TFrmFrameVelkBook()
{
    if (FrmFrameVelkBook == this)
        FrmFrameVelkBook = nullptr;
}

void TFrmFrameVelkBook::FormClose()
{
    FrmFrameVelkBook = nullptr;
}
