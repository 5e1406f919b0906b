#pragma once

#include <QUrl>
#include <QWidget>

#include <optional>

class QButtonGroup;
class QVBoxLayout;

// The page of the "Ayuda y legal" section: a link to the product's web site,
// and two tabs, the support form and the terms. The form starts empty each
// time its tab is chosen again.
class VistaAyudaLegal : public QWidget
{
    Q_OBJECT
public:
    explicit VistaAyudaLegal(QWidget *padre = nullptr);

    int pestana() const { return elegida; }
    void ponerPestana(int pestana);
    // The tab's content now shown.
    QWidget *contenido() const { return actual; }

    // The setting "webProducto" as the address to open (always https) and its
    // host as the label; none while it is not set.
    static std::optional<QUrl> web();

private:
    int elegida = -1;
    QButtonGroup *grupo;
    QVBoxLayout *lugar;
    QWidget *actual = nullptr;
};
