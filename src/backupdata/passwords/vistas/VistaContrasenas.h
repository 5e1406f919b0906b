#pragma once

#include "backupdata/passwords/ClaveGuardada.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class Cerradura;
class ListaClaves;
class Modelo;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class TiraAviso;

// The page of the "Contraseñas" section: has the engine read the passwords
// saved on the iPhone out of its encrypted backup and lists them by kind,
// masked until revealed. Revealing, copying, storing in the system's keyring
// and exporting show the person's passwords in clear, so the first of them
// after each unlock asks for the owner's password; locking again hides every
// password shown.
class VistaContrasenas : public QWidget
{
    Q_OBJECT
public:
    VistaContrasenas(Modelo &m, Cerradura &cerradura, QWidget *padre = nullptr);

    // "empezando", "listas", "sincifrar" or "fallo".
    QString estado() const { return estadoActual; }
    QString fallo() const { return motivoFallo; }
    const std::optional<QString> &mensaje() const { return texto; }
    ListaClaves &lista() const { return *claves; }

    void leer();
    void exportar();
    // The row's buttons and "Ver todas"/"Ocultar todas".
    void alternar(int fila);
    void copiar(int fila);
    void guardarEnLlavero(int fila);
    void verOcultarTodas();

    static const QString kMotivo;

private:
    QWidget *empezar();
    QWidget *sinCifrar();
    QWidget *elFallo();
    QWidget *lasClaves();
    QWidget *tarjeta(const QString &titulo, const QString &simbolo, QLabel *&valor);

    void ponerEstado(const QString &nuevo);
    void ponerMensaje(std::optional<QString> nuevo);
    void refrescar();
    // True once the owner has confirmed since the last unlock.
    QCoro::Task<bool> permitido();
    QCoro::Task<> alternarTras(QUuid id);
    QCoro::Task<> copiarTras(ClaveGuardada c);
    QCoro::Task<> guardarTras(ClaveGuardada c);
    QCoro::Task<> verTodasTras();
    QCoro::Task<> exportarTras();
    void escribir(const QString &ruta);

    Modelo &m;
    Cerradura &cerradura;
    ListaClaves *claves;
    QString estadoActual = QStringLiteral("empezando");
    QString motivoFallo;
    std::optional<QString> texto;
    bool confirmado = false;

    QStackedWidget *bloques = nullptr;
    TiraAviso *tiraFallo = nullptr;
    QLabel *wifi = nullptr;
    QLabel *webs = nullptr;
    QLabel *apps = nullptr;
    QComboBox *tipo = nullptr;
    QLineEdit *buscar = nullptr;
    QLabel *cuenta = nullptr;
    QPushButton *todas = nullptr;
    QListView *vista = nullptr;
    QPointer<QMessageBox> aviso;
};
