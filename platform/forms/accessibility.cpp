/*
 * Tells Qt, through one factory, which accessible interface a form, a file list or a widget marked
 * by a dynamic property gets.
 */
#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "platform/forms/filectrls.h"
#include "platform/forms/form.h"
#include "platform/forms/listaccessible.h"

namespace {

constexpr const char* kPictureProperty = "zelkAccessiblePicture";

QAccessibleInterface* AnnouncedInterface(const QString&, QObject* object) {
    if (auto* form = dynamic_cast<TForm*>(object))
        return new QAccessibleWidget(form, form->IsDialog() ? QAccessible::Dialog : QAccessible::Window);
    if (auto* files = dynamic_cast<TFileListBox*>(object)) return NewListInterface(files);
    if (object->isWidgetType() && object->property(kPictureProperty).toBool())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    // Null leaves the object to Qt's other factories and its own interfaces.
    return nullptr;
}

}  // namespace

void InstallFormAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(AnnouncedInterface);
        return true;
    }();
    (void)installed;
}

// Mark the widget before its interface is first asked for, since Qt keeps the interface it has
// made.
void AnnounceAsPicture(QWidget* widget) { widget->setProperty(kPictureProperty, true); }
