#include "gui2/Builder.h"
#include "gui2/Display.h"
#include "gui2/ItemView.h"

namespace GUI2
{

namespace
{

template <class T> CElement* Make(GUI::CApplication* pApp) { return new T(pApp); }

} // namespace

void RegisterDisplayClasses()
{
    RegisterElementClass(GUI2_CLASS_ITEMVIEW, &Make<CItemView>, nullptr);
}

} // namespace GUI2
