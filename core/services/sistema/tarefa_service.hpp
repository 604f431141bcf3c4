// As tarefas do backup agendado no agendador do sistema operacional: a cada gravação do
// agendamento, as 20 tarefas possíveis saem e volta uma por horário quando o agendamento está
// ligado. Também a leitura estrita dos horários, que a gravação do agendamento usa.
//
//   Json r = tarefa_service::sincronizar(dados, comando_backup_agendado(banco), *agendador);
//   r["tarefas_criadas"];   // um por horário
//
// Sem estado; o agendador dado é usado por uma thread de cada vez.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/comum/erros.hpp"
#include "core/comum/valor.hpp"

namespace quelta::plataforma {
class Agendador;
}

namespace quelta::tarefa_service {

// Recusa ao montar ou criar as tarefas; a frase vai ao operador.
class TarefaAgendadaError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

inline constexpr const char* PREFIXO_TAREFA = "QueltaBackup";
inline constexpr int MAX_TAREFAS = 20;
// O programa do backup agendado, na pasta do programa principal.
inline constexpr const char* PROGRAMA_BACKUP_AGENDADO = "quelta-backup-agendado";

// "QueltaBackup_{indice}".
std::string nome_tarefa(int indice);
// Pedaços de uma lista separada por vírgulas, aparados, sem os vazios.
std::vector<std::string> separar_lista(std::string_view lista);
// Horário em 24 horas: hora de um ou dois dígitos, minutos de dois ("8:05", "08:05", "23:59"),
// devolvido como HH:MM; qualquer outra coisa, ausente.
std::optional<std::string> normalizar_horario(std::string_view horario);

// O comando das tarefas: o programa do backup agendado ao lado do executável em execução e o
// banco de que ele faz backup.
std::vector<std::string> comando_backup_agendado(const std::filesystem::path& banco);

// Remove QueltaBackup_1 a QueltaBackup_20 e, com `ativo`, cria uma tarefa semanal por horário
// nos dias de `dias_semanais`, rodando `comando`. Devolve {"tarefas_criadas": n}. Recusas:
// TarefaAgendadaError (as tarefas criadas antes da que falhou ficam).
Json sincronizar(const Json& agendamento, const std::vector<std::string>& comando,
                 plataforma::Agendador& agendador);
// O mesmo com o agendador do sistema e o comando do backup agendado do banco.
Json sincronizar(const Json& agendamento, const std::filesystem::path& banco);

}  // namespace quelta::tarefa_service
