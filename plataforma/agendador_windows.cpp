// No Windows, as tarefas ficam no Agendador de Tarefas, pelo schtasks.
#include "plataforma/agendador_schtasks.hpp"

namespace quelta::plataforma {

std::unique_ptr<Agendador> agendador_do_sistema(ExecutorComando executor) {
  return std::make_unique<AgendadorSchtasks>(std::move(executor));
}

}  // namespace quelta::plataforma
