// Fora do Windows, as tarefas ficam no crontab do usuário.
#ifndef _WIN32
#include "plataforma/agendador_crontab.hpp"

namespace quelta::plataforma {

std::unique_ptr<Agendador> agendador_do_sistema(ExecutorComando executor) {
  return std::make_unique<AgendadorCrontab>(std::move(executor));
}

}  // namespace quelta::plataforma
#endif
