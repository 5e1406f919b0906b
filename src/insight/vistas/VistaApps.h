#pragma once

#include "core/AppIPhone.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class Cerradura;
class IconosDeApps;
class ListaApps;
class Modelo;
class QLabel;
class QLineEdit;
class QListView;
class QMessageBox;
class QPushButton;
class QStackedWidget;

// The sheet of the iPhone's own apps as the model holds them: how many, a
// search, the icons and sizes on request, and one app uninstalled from its
// row after a question and the owner's password. It never loads the list
// by itself; it follows the model while it is open.
class VistaApps : public QWidget
{
    Q_OBJECT
public:
    VistaApps(Modelo &m, Cerradura &cerradura, std::function<void()> cerrar, QWidget *padre = nullptr);
    ~VistaApps() override;

    enum class Zona { cargando, fallo, lista };
    Zona zona() const;

    const ListaApps &lista() const { return *filas; }
    void ponerBusqueda(const QString &texto);

    // The app whose uninstall is being asked about, with the iPhone its list
    // was read from (empty when the list carries none).
    struct ABorrar
    {
        AppIPhone app;
        QString udid;
    };
    const std::optional<ABorrar> &aBorrar() const { return borrar; }
    const std::optional<QString> &mensaje() const { return texto; }

    // The trash button of a row: opens the question.
    void pedirDesinstalar(const AppIPhone &app);
    // The question's destructive button.
    void desinstalar();
    // The question's other button, or the question closed any other way.
    void dejarlo();
    void cerrarMensaje();
    // The result alert, titled "Apps"; a newer message replaces an older one.
    void mostrarMensaje(const QString &texto);

    QMessageBox *pregunta() const { return dialogo; }
    QMessageBox *alerta() const { return aviso; }

    static constexpr int ancho = 720;
    static constexpr int alto = 620;

    static QString motivoCerradura(const QString &nombre);
    static QString textoHecho(const QString &nombre);
    static QString textoFallo(const QString &motivo);
    static const QString kCancelado;

protected:
    // Delete, Backspace or Return on the list's current row asks to
    // uninstall that app, as its trash button does.
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    QWidget *cabecera();
    QWidget *buscador();
    QWidget *cargando();
    QWidget *fallo();
    void alCambiarElModelo();
    void ponerMensaje(std::optional<QString> nuevo);

    Modelo &m;
    Cerradura &cerradura;
    std::function<void()> cerrar;
    IconosDeApps *iconos;
    ListaApps *filas;
    QLabel *cuenta = nullptr;
    QLineEdit *campo = nullptr;
    QPushButton *traer = nullptr;
    QPushButton *calcular = nullptr;
    QStackedWidget *zonas = nullptr;
    QLabel *textoCarga = nullptr;
    QLabel *motivo = nullptr;
    QListView *vista = nullptr;
    std::optional<ABorrar> borrar;
    std::optional<QString> texto;
    QPointer<QMessageBox> dialogo;
    QPointer<QMessageBox> aviso;
};
