#pragma once

#include "tasks/Actividad.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

// The activity log: a short history of the task's runs, newest first, kept in
// ~/Brezal/actividad.json across launches. One shared instance.
class Diario : public QObject
{
    Q_OBJECT
public:
    ~Diario() override;

    static Diario &compartido();
    // Drops the shared instance so that the next use loads it again from the
    // current home folder (tests only).
    static void reiniciarParaPruebas();

    const QList<Actividad> &lista() const { return entradas; }
    QString ruta() const { return fichero; }

    QUuid empezar(const QString &titulo);
    void actualizar(const QUuid &id, const QString &detalle);
    void terminar(const QUuid &id, bool bien, const QString &detalle, const std::optional<QString> &carpeta);
    void darPorVisto();
    void borrarTodo();

    // What the log held before this start is not known: its file was there
    // and could not be read (it is set aside at the next save, never written
    // over).
    bool anteriorIlegible() const { return ilegible; }

    int enMarcha() const;
    int fallidas() const;

    static constexpr int kMaximo = 120;

Q_SIGNALS:
    void cambiado();

private:
    explicit Diario(const QString &fichero);

    void cargar();
    void guardar();

    QString fichero;
    QList<Actividad> entradas;
    QSet<QUuid> vistas;
    // The file on disk could not be read back; it is moved aside before it is
    // replaced, so that the history it holds is not lost.
    bool apartarAntesDeGuardar = false;
    bool ilegible = false;
};
