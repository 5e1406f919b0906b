#pragma once

#include "backupdata/contacts/Contacto.h"
#include "platform/AgendaEscritorio.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

class Contactos;
class FichaContacto;
class Modelo;
class ModeloListaContactos;
class PresentadorHojas;
class QDialog;
class QLabel;
class QLineEdit;
class QListView;
class QMessageBox;
class QPushButton;
class QStackedWidget;

// The page of the contacts section: the backup's contacts as a searchable
// list on the left and the card of the chosen one on the right, with their
// export and the changes to the desktop address book. While there are no
// contacts it says why. The contacts are read once, the first time the page
// shows, and again only from its button.
class PanelContactos : public QWidget
{
    Q_OBJECT
public:
    PanelContactos(Modelo &m, std::function<void(const QString &)> avisar, QWidget *padre = nullptr);
    ~PanelContactos() override;

    Contactos &datos() { return *almacen; }
    const std::optional<Contacto> &elegido() const { return eleccion; }
    QList<Contacto> filtrados() const;
    bool yaMire() const { return mirado; }

    // Starts the read; returns at once.
    void leer();
    void elegir(const std::optional<Contacto> &c);
    void buscar(const QString &texto);
    void exportar(bool csv);
    void guardarUno(const Contacto &c);
    void copiarALaAgenda(const Contacto &c);
    // Looks for the contact's desktop copy and, when there is exactly one,
    // asks before deleting it.
    void borrarContacto(const Contacto &c);
    void ponerCreando(bool creando);
    void ponerEditando(const std::optional<Contacto> &c);

    QDialog *hojaNueva() const;
    QDialog *hojaEditar() const;
    QMessageBox *confirmacionBorrar() const { return preguntaBorrar; }
    // True while an address-book call started by the page runs.
    bool ocupado() const { return enCurso > 0; }

Q_SIGNALS:
    void cambiado();

protected:
    void showEvent(QShowEvent *evento) override;

private:
    QWidget *construirVacio();
    QWidget *construirDosPaneles();
    void repasar();
    void repasarLista();
    void avisa(const QString &texto);
    void borrarDeVerdad(const Contacto &c, const ContactoAgenda &sobre);
    QDialog *hoja(const std::optional<Contacto> &original);
    void mostrarFicha();

    Modelo &m;
    std::function<void(const QString &)> avisar;
    Contactos *almacen;
    QString busqueda;
    std::optional<Contacto> eleccion;
    bool creando = false;
    std::optional<Contacto> editando;
    // How each backup contact edited in this page's life is called in the
    // desktop address book now.
    QHash<qint64, QString> enAgenda;
    bool mirado = false;
    int enCurso = 0;
    bool sincronizando = false;

    QStackedWidget *pila;
    // The empty state's parts.
    QWidget *leyendo;
    QWidget *sinCopia;
    QLabel *porQueSinCopia;        // none, or why it is not known
    QPushButton *leerSinSaber;     // a status that could not be read: try anyway
    QWidget *sinContactos;
    QLabel *motivo;
    // The two panes' parts.
    QLineEdit *campoBuscar;
    QLabel *cuenta;
    QListView *listaVista;
    ModeloListaContactos *modeloLista;
    FichaContacto *ficha;

    PresentadorHojas *presentador;
    int numeroNueva = -1;
    int numeroEditar = -1;
    QMessageBox *preguntaBorrar = nullptr;
};
