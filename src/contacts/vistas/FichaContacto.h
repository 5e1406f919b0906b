#pragma once

#include "backupdata/contacts/Contacto.h"

#include <QImage>
#include <QScrollArea>

#include <functional>
#include <optional>

class QStackedWidget;
class QVBoxLayout;

// The card of the chosen contact: its picture, name and company, the quick
// actions on its first number, one row per number, address and note, and
// the four commands. It shows the contact as the backup holds it; the
// commands are the page's, handed in. A placeholder while none is chosen.
class FichaContacto : public QWidget
{
    Q_OBJECT
public:
    struct Ordenes
    {
        std::function<void(const Contacto &)> editar;
        std::function<void(const Contacto &)> borrar;
        std::function<void(const Contacto &)> alOrdenador;
        std::function<void(const Contacto &)> exportar;
    };

    explicit FichaContacto(Ordenes ordenes, QWidget *padre = nullptr);

    // Redraws for this contact (none: the placeholder) and its photo (null: none).
    void mostrar(const std::optional<Contacto> &contacto, const QImage *foto);
    const std::optional<Contacto> &contacto() const { return actual; }

    static QString textoAgenda();

private:
    QWidget *construir(const Contacto &c, const QImage *foto);

    Ordenes ordenes;
    std::optional<Contacto> actual;
    QStackedWidget *pila;
    QScrollArea *desplazable;
};
