// O Agendador de Tarefas do Windows pela linha de comando schtasks: as linhas de comando de
// remover e de criar uma tarefa semanal, e o Agendador que as roda. As linhas são montadas aqui,
// sem depender do Windows, para que um teste as confira em qualquer máquina.
//
//   auto argv = schtasks_criar(tarefa);   // {"schtasks", "/create", "/tn", "QueltaBackup_1", ...}
#pragma once

#include <string>
#include <vector>

#include "plataforma/agendador.hpp"

namespace quelta::plataforma {

// Códigos de dia do schtasks, de domingo (0) a sábado (6).
inline constexpr const char* DIAS_SCHTASKS[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

// schtasks /delete /tn {nome} /f
std::vector<std::string> schtasks_remover(const std::string& nome);
// schtasks /create /tn {nome} /sc weekly /d {dias} /st {HH:MM} /tr {ação} /f. A ação é um
// argumento só: cada parte do comando entre aspas duplas, separadas por um espaço. Uma parte
// com aspas duplas ou quebra de linha não cabe nessa forma: ValorInvalidoError.
std::vector<std::string> schtasks_criar(const TarefaSemanal& tarefa);

class AgendadorSchtasks : public Agendador {
 public:
  explicit AgendadorSchtasks(ExecutorComando executor) : executor_(std::move(executor)) {}
  void remover(const std::vector<std::string>& nomes) override;
  ResultadoComando criar(const TarefaSemanal& tarefa) override;

 private:
  ExecutorComando executor_;
};

}  // namespace quelta::plataforma
