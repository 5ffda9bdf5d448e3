/*
 * Defines the theoretical-weight frame as a TreeModuleFrame set up by WeightKind. Leaves ask
 * GetVelKorinType for a page name, shown from the VelKorinWeb folder, and the panel starts one
 * pixel wider than in the other tree frames. The global slot names the live frame.
 */
#include "modules/FrameWeight.h"

#include "service/WebClass.h"

TFrmFrameWeight *FrmFrameWeight = nullptr;

namespace {

const TreeFrameKind WeightKind{
    .FrameName = "FrmFrameWeight",
    .ListRoutine = &WebClass::GetVelKorinTypeList,
    .ListKey = "VelKorinTypeList",
    .IndexPage = "/AD/WeightIndex.html",
    .PageRoutine = &WebClass::GetVelKorinType,
    .DetailFolder = "/Content/VelKorinWeb/",
    .LeafAddress = nullptr,
    .Silent = false,
    .IconSet = Pictures::TreeIconSet::Weight,
    .PanelWidth = 170,
};

} // namespace

TFrmFrameWeight::TFrmFrameWeight(QWidget *owner)
    : TreeModuleFrame(owner, WeightKind)
{
    FrmFrameWeight = this;
}

TFrmFrameWeight::~TFrmFrameWeight()
{
    if (FrmFrameWeight == this)
        FrmFrameWeight = nullptr;
}

void TFrmFrameWeight::FormClose()
{
    FrmFrameWeight = nullptr;
}
