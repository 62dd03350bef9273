#pragma once
// A group of widgets that assistive technology reads as one element: its own name and value, and
// none of the labels and icons inside it. A row of a list made of several labels is one such group.
#include <QString>
#include <QWidget>

namespace qm::app {

class AccessibleElement : public QWidget {
    Q_OBJECT
public:
    enum class Role { row, header, group };

    explicit AccessibleElement(Role role = Role::group, QWidget* parent = nullptr);

    // The name and value read out; the value may be empty.
    void setElementText(const QString& name, const QString& value = {});
    QString elementValue() const { return value_; }
    Role role() const { return role_; }

private:
    Role role_;
    QString value_;
};

}  // namespace qm::app
