#pragma once

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class BotonGrande;
class Cerradura;
class Modelo;
class PresentadorHojas;
class QVBoxLayout;
class TiraAviso;

// The backups page: a warning when the selected iPhone has no recent backup,
// the tiles that make a backup, open its folder and give it back to the
// iPhone, and the automatic-backup switches. It keeps no data of its own:
// it reads the model and starts the model's and the task's operations. It
// presents the backup-password sheet and the restore dialog, both hung on
// flags of the model.
class PanelCopias : public QWidget
{
    Q_OBJECT
public:
    // `cerradura` confirms the restore with the owner; `avisar` raises the
    // window's one-line notice.
    PanelCopias(Modelo &m, Cerradura &cerradura, std::function<void(const QString &)> avisar,
                QWidget *padre = nullptr);
    ~PanelCopias() override;

    // The two automatic-backup switches go under the tiles; the page takes them.
    void ponerInterruptores(QWidget *automatico, QWidget *alEnchufar);

    // Tile 4's action: the restore dialog, unless a task is running.
    void pedirRestaurar();
    // The restore dialog's acting button.
    void devolverLaCopia();

    PresentadorHojas &hojas() const { return *presentador; }
    // The numbers under which `hojas()` knows the two dialogs.
    int hojaClave() const { return numeroClave; }
    int hojaRestaurar() const { return numeroRestaurar; }

    static QString pieConClave() { return QStringLiteral("Cifrada, incluye todo"); }
    static QString pieSinClave() { return QStringLiteral("Te pediré una contraseña"); }
    static QString motivoRestaurar() { return QStringLiteral("devolver la copia de seguridad a tu iPhone"); }
    static QString textoOcupado()
    {
        return QStringLiteral("Ahora no puedo devolver la copia: hay otra tarea en marcha. Espera a que termine.");
    }
    static QString textoSinCopia()
    {
        return QStringLiteral("No hay ninguna copia de seguridad que devolver al iPhone. Haz antes una copia.");
    }
    // Said when the backup is not known: nothing is given back on a guess.
    static QString textoSinSaber(const QString &porQue)
    {
        return porQue + QStringLiteral(" Hasta saber cómo está la copia, no la devuelvo al iPhone.");
    }
    static QString textoOtroIPhone()
    {
        return QStringLiteral("El iPhone elegido ha cambiado mientras lo confirmabas. No he devuelto nada.");
    }

private:
    void alCambiarElModelo();
    void prepararHojas();
    // Opens the "Mis datos" sheet, and extracts the data first when there are none.
    void verMisDatos();
    QCoro::Task<> restaurarTrasConfirmar(QString udid);

    Modelo &m;
    Cerradura &cerradura;
    std::function<void(const QString &)> avisar;

    QVBoxLayout *pila = nullptr;
    TiraAviso *tira = nullptr;
    BotonGrande *hacerCopia = nullptr;
    int posicionInterruptores = 0;
    PresentadorHojas *presentador = nullptr;
    int numeroClave = -1;
    int numeroRestaurar = -1;
    // The secret store is asked again only when its answer could have changed.
    QString claveMirada;
    bool yaMirada = false;
};
