// The accessible interface of a list of the forms, built on Qt's public accessibility API
// alone: a list whose items can be chosen several at a time says so (multi-selectable),
// which Qt's own list interface leaves out. Its items are its children, one row each,
// with their texts, their selection and a toggle action, and the list serves the table
// interface (one column) that screen readers select through.
#pragma once

class QAccessibleInterface;
class QListWidget;

QAccessibleInterface* NewListInterface(QListWidget* list);
