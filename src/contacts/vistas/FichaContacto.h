#pragma once

#include "backupdata/contacts/Contacto.h"

#include <QImage>
#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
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
    // `enAgenda`, when given, is how the desktop card of this contact is
    // called after an edit made here.
    void mostrar(const std::optional<Contacto> &contacto, const QImage *foto, const QString &enAgenda = {});
    const std::optional<Contacto> &contacto() const { return actual; }

    // While the desktop address book is being asked: `texto` under the
    // commands with a spinning sign, and the commands that change the book
    // held back. Empty ends the wait.
    void ponerEspera(const QString &texto);
    const QString &espera() const { return esperando; }

    static QString textoEnAgenda(const QString &nombre);
    static QString textoAgenda();
    // What the alert says when no program of this computer serves the
    // command `orden` ("Llamar", "Mensaje", "WhatsApp" or "Escribir").
    static QString textoSinPrograma(const QString &orden);

private:
    QWidget *construir(const Contacto &c, const QImage *foto, const QString &enAgenda);

    void repasarEspera();

    Ordenes ordenes;
    std::optional<Contacto> actual;
    QString esperando;
    QPointer<QWidget> filaEspera;
    QPointer<QLabel> textoEspera;
    QList<QPointer<QPushButton>> ordenesAgenda;
    QStackedWidget *pila;
    QScrollArea *desplazable;
};
