#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent>

#include <type_traits>
#include <utility>

// Work that blocks (tool runs, file walks) goes to the thread pool; its result
// comes back on the GUI thread to `luego`, and only while `dueno` lives.
namespace SegundoPlano {

template<typename Trabajo, typename Luego>
void correr(QObject *dueno, Trabajo trabajo, Luego luego)
{
    using Resultado = std::invoke_result_t<Trabajo>;
    // Parented to the owner: when the owner goes, the watcher goes with it and
    // the result is dropped.
    auto *vigia = new QFutureWatcher<Resultado>(dueno);
    QObject::connect(vigia, &QFutureWatcherBase::finished, dueno, [vigia, luego = std::move(luego)]() mutable {
        vigia->deleteLater();
        luego(vigia->result());
    });
    vigia->setFuture(QtConcurrent::run(std::move(trabajo)));
}

}
