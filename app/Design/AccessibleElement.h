#pragma once
// A group of widgets that assistive technology reads as one element: its own name and value, and
// none of the labels and icons inside it. A row of a list made of several labels is one such group.
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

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

// A container that assistive technology passes over, children and all: a legend whose keys the
// view beside it already says.
class AccessibleHidden : public QWidget {
    Q_OBJECT
public:
    explicit AccessibleHidden(QWidget* parent = nullptr);
};

// The readable parts of a painted view (cells, rows, crumbs): one AccessibleElement laid over
// each part, drawing nothing and letting the mouse through to the view, so a figure a person sees
// is one a screen reader reads. The view sets its parts again when they or its size change.
class AccessibleParts {
public:
    struct Part {
        QRect rect;
        QString name;
        QString value = {};
        AccessibleElement::Role role = AccessibleElement::Role::group;
    };
    explicit AccessibleParts(QWidget* view) : view_(view) {}
    void set(const std::vector<Part>& parts);
    const std::vector<AccessibleElement*>& elements() const { return elements_; }

private:
    QWidget* view_;
    std::vector<AccessibleElement*> elements_;
};

}  // namespace qm::app
