#pragma once
// Whether a pane's empty state is drawn as the design system draws one: its title in the same
// weight and size and its sentence in the secondary ink, measured on the pictures of both.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdlib>
#include <string>

#include "app/Design/Palette.h"
#include "app/Design/Unavailable.h"
#include "support/DrawnText.h"

namespace qm::test {

// The shown label of `root` whose text is `text`, or none.
inline QLabel* shownLabel(QWidget* root, const QString& text) {
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->text() == text && l->isVisibleTo(root)) return l;
    return nullptr;
}

// The symbol of the shown empty state of `root` titled `title`; "(no empty state)" when none shows.
inline QString shownSymbol(QWidget* root, const QString& title) {
    for (auto* u : root->findChildren<app::Unavailable*>())
        if (u->title() == title && u->isVisibleTo(root)) return u->symbol();
    return QStringLiteral("(no empty state)");
}

// What `root` draws where `w` stands, backgrounds of its parents included.
inline QImage drawnAt(QWidget* root, QWidget* w) { return root->grab(QRect(w->mapTo(root, QPoint(0, 0)), w->size())).toImage(); }

// Pixels of `picture` far from its ground: a text's ink, whatever its colour.
inline int inkPixels(const QImage& picture) {
    const QColor ground = groundOf(picture, picture.rect());
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            n += std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue()) > 120;
        }
    return n;
}

// The darkest (light appearance) or brightest (dark) pixel of a picture: the ink its text is drawn in.
inline QColor strongestInk(const QImage& picture) {
    const QColor ground = groundOf(picture, picture.rect());
    QColor best = ground;
    double most = 1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            const double k = contrast(c, ground);
            if (k > most) {
                most = k;
                best = c;
            }
        }
    return best;
}

// Empty when `root` shows an empty state titled `title` over `sentence` that is drawn as the
// design system's own; otherwise what differs.
inline std::string emptyStateDiffers(QWidget* root, const QString& title, const QString& sentence) {
    QLabel* shownTitle = shownLabel(root, title);
    QLabel* shownSentence = shownLabel(root, sentence);
    if (!shownTitle || !shownSentence) return "no shown title \"" + title.toStdString() + "\" over its sentence";
    // The design system's empty state with the same words, its title as wide as the pane's.
    app::Unavailable reference(QStringLiteral("doc.text"), title, sentence);
    reference.resize(root->size());
    reference.show();
    QApplication::processEvents();
    QLabel* referenceTitle = shownLabel(&reference, title);
    if (!referenceTitle) return "the reference draws no title";
    const int drawn = inkPixels(drawnAt(root, shownTitle));
    const int wanted = inkPixels(drawnAt(&reference, referenceTitle));
    // A bolder or larger title inks a quarter more pixels or further; the same font, a few at most.
    if (wanted == 0 || std::abs(drawn - wanted) * 10 > wanted)
        return "the title inks " + std::to_string(drawn) + " pixels, the design system's " + std::to_string(wanted);
    // The sentence in the secondary ink (the text colour at part strength over the ground), not
    // the text colour itself.
    const QImage words = drawnAt(root, shownSentence);
    const QColor ground = groundOf(words, words.rect());
    const QColor text = QApplication::palette().color(QPalette::WindowText);
    const QColor secondary = app::Palette::secondary(QApplication::palette());
    const double a = secondary.alphaF();
    const QColor expected = QColor::fromRgbF(float(ground.redF() * (1 - a) + secondary.redF() * a),
                                             float(ground.greenF() * (1 - a) + secondary.greenF() * a),
                                             float(ground.blueF() * (1 - a) + secondary.blueF() * a));
    const QColor ink = strongestInk(words);
    const auto far = [](const QColor& x, const QColor& y) {
        return std::abs(x.red() - y.red()) + std::abs(x.green() - y.green()) + std::abs(x.blue() - y.blue());
    };
    if (far(ink, expected) > 45 || far(ink, expected) >= far(ink, text))
        return "the sentence is drawn in " + ink.name().toStdString() + ", not the secondary " + expected.name().toStdString();
    return {};
}

}  // namespace qm::test
