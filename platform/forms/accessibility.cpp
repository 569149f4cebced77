#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "platform/forms/form.h"

namespace {

constexpr const char* kDialogProperty = "zelkAccessibleDialog";

QAccessibleInterface* FormInterface(const QString&, QObject* object) {
    auto* form = dynamic_cast<TForm*>(object);
    if (!form) return nullptr;
    const bool dialog = form->property(kDialogProperty).toBool();
    return new QAccessibleWidget(form, dialog ? QAccessible::Dialog : QAccessible::Window);
}

}  // namespace

void InstallFormAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(FormInterface);
        return true;
    }();
    (void)installed;
}

void AnnounceAsDialog(TForm* form) { form->setProperty(kDialogProperty, true); }
