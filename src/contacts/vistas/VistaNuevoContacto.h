#pragma once

#include "backupdata/contacts/Contacto.h"
#include "platform/AgendaEscritorio.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;

// The sheet that creates a contact in the desktop address book, or changes
// the desktop's copy of a contact read from the backup. One phone and one
// e-mail are edited at a time. The address book is asked on a worker thread;
// the window stays free meanwhile.
class VistaNuevoContacto : public QWidget
{
    Q_OBJECT
public:
    // `alCerrar` hears true after a save and false on "Cancelar"; the host
    // closes the sheet.
    explicit VistaNuevoContacto(std::optional<Contacto> original, std::function<void(bool guardado)> alCerrar,
                                QWidget *padre = nullptr);

    bool editando() const { return original.has_value(); }
    // Name, family name and company, joined and trimmed, are not empty.
    bool valido() const;
    bool guardando() const { return enCurso; }
    std::optional<QString> fallo() const { return ultimoFallo; }
    // What the last save did to the desktop address book: a new card (for a
    // new contact, or an edit that found no card of its own there), a change
    // to the card found, or nothing, when the form held what the card had.
    enum class Hecho { nada, creada, cambiada };
    Hecho hecho() const { return loHecho; }
    // The notice after a save; an edit's also says that the backup, and so
    // the page's list, stays as it was.
    static QString textoHecho(Hecho h, bool edicion = false);
    // How the desktop card is called once saved: the form's name, family
    // name or company, as the list would call it.
    QString comoQueda() const;
    // The confirmation that shows the desktop contact about to be changed.
    QMessageBox *confirmacion() const { return preguntando; }

    static constexpr int ancho = 520;

Q_SIGNALS:
    void cambiado();

private:
    void guardar();
    void alEncontrar(bool permiso, const QList<ContactoAgenda> &parecidos);
    void escribir(std::optional<ContactoAgenda> sobre);
    // The fields the person changed against the backup contact, as the
    // confirmation names them ("el correo"); none for a new contact.
    QStringList cambios() const;
    void terminar(const std::optional<QString> &motivo);
    void repasar();

    std::optional<Contacto> original;
    std::function<void(bool)> alCerrar;
    std::optional<QString> ultimoFallo;
    bool enCurso = false;
    Hecho loHecho = Hecho::nada;

    QLineEdit *nombre;
    QLineEdit *apellidos;
    QLineEdit *empresa;
    QLineEdit *telefono;
    QLineEdit *correo;
    QWidget *filaFallo;
    QLabel *textoFallo;
    QPushButton *cancelar;
    QPushButton *botonGuardar;
    QMessageBox *preguntando = nullptr;
};
