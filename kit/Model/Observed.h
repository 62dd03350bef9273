#pragma once
// Observed members for the models of a project window: every observed member notifies through
// changed(<member name>) when an assignment changes it; assigning an equal value stores it
// silently.
#include <QFuture>
#include <QObject>
#include <QString>
#include <initializer_list>
#include <utility>

#include "kit/Support/WhenDone.h"

namespace qm::kit {

// An observed member: a getter, a setter that notifies only on change, and the stored value.
#define QM_OBSERVED(Type, name, setter)                               \
public:                                                               \
    const Type& name() const { return name##_; }                      \
    void setter(Type value) { assign(name##_, std::move(value), #name); } \
                                                                      \
private:                                                              \
    Type name##_

// A model whose observed members notify through changed(<member name>).
class ObservedModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void changed(const QString& member);

protected:
    template <class T>
    bool assign(T& member, T value, const char* name) {
        if (member == value) {
            member = std::move(value);
            return false;
        }
        member = std::move(value);
        emit changed(QString::fromLatin1(name));
        return true;
    }
    void notify(const char* name) { emit changed(QString::fromLatin1(name)); }

    // Runs `then` on the GUI thread once the future has finished, however it ended.
    template <class T, class F>
    void whenDone(QFuture<T> future, F then) {
        kit::whenDone(this, std::move(future), std::move(then));
    }
};

// Calls `slot` on `receiver` with each member that any of `parts` announces, for as long as the
// receiver lives: a view that follows several parts of its window.
template <class Receiver, class Slot>
void followChanges(std::initializer_list<const ObservedModel*> parts, const Receiver* receiver, Slot slot) {
    for (const ObservedModel* part : parts) QObject::connect(part, &ObservedModel::changed, receiver, slot);
}

}  // namespace qm::kit
