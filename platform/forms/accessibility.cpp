#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "platform/forms/form.h"

namespace {

QAccessibleInterface* FormInterface(const QString&, QObject* object) {
    auto* form = dynamic_cast<TForm*>(object);
    if (!form) return nullptr;
    return new QAccessibleWidget(form, form->IsDialog() ? QAccessible::Dialog : QAccessible::Window);
}

}  // namespace

void InstallFormAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(FormInterface);
        return true;
    }();
    (void)installed;
}
