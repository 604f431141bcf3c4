/*
 * Turns a saved backup schedule into weekly tasks of the operating system's scheduler. Each
 * synchronization clears the whole range of numbered task names first, then reads days and times
 * from the JSON, validates them all, and only then creates one task per time, each covering all
 * the chosen days. The overload that takes a database path supplies the system scheduler and the
 * command, checks that the program exists, and hands over to the general one. No state is kept
 * between calls: the fixed task names are what link one run to the next.
 */
#include "core/services/sistema/tarefa_service.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/comum/texto.hpp"
#include "plataforma/agendador.hpp"

namespace quelta::tarefa_service {

namespace fs = std::filesystem;

namespace {

// Os nomes de DIAS_SEMANA (sem acento, como ficam gravados), na ordem do agendador: 0 = domingo.
constexpr std::string_view DIAS[] = {"Domingo", "Segunda", "Terca", "Quarta",
                                     "Quinta",  "Sexta",   "Sabado"};

[[noreturn]] void recusar(const std::string& m) { throw TarefaAgendadaError(m); }

// A missing key, a null and a non-object all give empty text, which sincronizar then refuses as
// nothing selected. Other scalars come back as their JSON text.
std::string texto_de(const Json& dados, const char* chave) {
  if (!dados.is_object() || !dados.contains(chave) || dados[chave].is_null()) return "";
  const Json& v = dados[chave];
  if (v.is_string()) return v.get<std::string>();
  // Lista vinda direto da página (["Segunda", "Quarta"]): a mesma lista separada por vírgulas.
  if (v.is_array()) {
    std::string r;
    for (const Json& item : v) r += (r.empty() ? "" : ",") + (item.is_string() ? item.get<std::string>() : item.dump());
    return r;
  }
  return v.dump();
}

// Accepts the flag as boolean, number or text, ignoring case and outer spaces in text. Any other
// form counts as false, so an unrecognized value leaves the schedule off.
bool verdadeiro(const Json& dados, const char* chave) {
  if (!dados.is_object() || !dados.contains(chave)) return false;
  const Json& v = dados[chave];
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  if (v.is_string()) {
    const std::string s = texto::minusculas(texto::aparar(v.get<std::string>()));
    return s == "1" || s == "true" || s == "sim";
  }
  return false;
}

}  // namespace

std::string nome_tarefa(int indice) { return std::string(PREFIXO_TAREFA) + "_" + std::to_string(indice); }

namespace {
// QueltaBackup_1 a QueltaBackup_20: o que cada gravação remove antes de recriar.
std::vector<std::string> todas_as_tarefas() {
  std::vector<std::string> r;
  for (int i = 1; i <= MAX_TAREFAS; ++i) r.push_back(nome_tarefa(i));
  return r;
}
}  // namespace

std::vector<std::string> separar_lista(std::string_view lista) {
  std::vector<std::string> r;
  size_t ini = 0;
  // The <= lets the piece after the last comma be examined even when it is empty; ini then moves
  // past the end and the loop stops. "Segunda, ,Quarta," gives Segunda and Quarta.
  while (ini <= lista.size()) {
    size_t fim = lista.find(',', ini);
    if (fim == std::string_view::npos) fim = lista.size();
    std::string p = texto::aparar(lista.substr(ini, fim - ini));
    if (!p.empty()) r.push_back(std::move(p));
    ini = fim + 1;
  }
  return r;
}

std::optional<std::string> normalizar_horario(std::string_view h) {
  const size_t dp = h.find(':');
  // Requires one or two characters before the colon and exactly two after it, so "8:5" and
  // "008:05" stop here. This also keeps the numbers below too short to overflow.
  if (dp == std::string_view::npos || dp == 0 || dp > 2 || h.size() - dp - 1 != 2) return std::nullopt;
  int hora = 0, minuto = 0;
  for (size_t i = 0; i < h.size(); ++i) {
    if (i == dp) continue;
    if (h[i] < '0' || h[i] > '9') return std::nullopt;
    (i < dp ? hora : minuto) = (i < dp ? hora : minuto) * 10 + (h[i] - '0');
  }
  if (hora > 23 || minuto > 59) return std::nullopt;
  // Pads both parts to two digits, so "8:05" becomes "08:05". sincronizar cuts the result at fixed
  // positions and depends on this width.
  char buf[6] = {char('0' + hora / 10), char('0' + hora % 10), ':', char('0' + minuto / 10),
                 char('0' + minuto % 10), '\0'};
  return std::string(buf);
}

std::vector<std::string> comando_backup_agendado(const fs::path& banco) {
#ifdef _WIN32
  const std::string programa = std::string(PROGRAMA_BACKUP_AGENDADO) + ".exe";
#else
  const std::string programa = PROGRAMA_BACKUP_AGENDADO;
#endif
  // The database path is made absolute because the task runs later, possibly from another working
  // directory. The program must stay first: sincronizar checks element 0 on disk.
  return {(plataforma::pasta_do_executavel() / programa).string(), fs::absolute(banco).string()};
}

Json sincronizar(const Json& agendamento, const std::vector<std::string>& comando,
                 plataforma::Agendador& agendador) {
  // Runs before anything is read, so switching the schedule off is just this removal. It also
  // means that a refusal further down finds the earlier tasks already gone.
  agendador.remover(todas_as_tarefas());
  if (!verdadeiro(agendamento, "ativo")) return Json{{"tarefas_criadas", 0}};

  const auto dias = separar_lista(texto_de(agendamento, "dias_semanais"));
  if (dias.empty()) recusar("Selecione ao menos um dia da semana para agendar o backup.");
  const auto horarios = separar_lista(texto_de(agendamento, "horarios"));
  if (horarios.empty()) recusar("Informe ao menos um horário para agendar o backup.");
  // A remoção alcança só QueltaBackup_1 a _20: uma tarefa 21 ficaria para sempre no agendador.
  if (horarios.size() > static_cast<size_t>(MAX_TAREFAS))
    recusar("Informe no máximo " + std::to_string(MAX_TAREFAS) + " horários para o backup.");

  std::vector<int> codigos;
  for (const std::string& d : dias) {
    // The match is exact, so "segunda" or an accented "Terça" is refused. The position in DIAS is
    // the code, and repeats are dropped: "Segunda,Quarta,Segunda" gives 1 and 3.
    const auto it = std::find(std::begin(DIAS), std::end(DIAS), d);
    if (it == std::end(DIAS)) recusar("Dia da semana desconhecido: " + d);
    const int codigo = static_cast<int>(it - std::begin(DIAS));
    if (std::find(codigos.begin(), codigos.end(), codigo) == codigos.end()) codigos.push_back(codigo);
  }
  // O que chega ao agendador são só números validados aqui: nada digitado vira comando.
  std::vector<std::pair<int, int>> horas;
  // All times are checked before the first task is created, so an invalid one cannot leave only
  // part of the new schedule in place.
  for (const std::string& h : horarios) {
    const auto normal = normalizar_horario(h);
    if (!normal) recusar("Horário inválido: " + h + " (use HH:mm).");
    horas.emplace_back(std::stoi(normal->substr(0, 2)), std::stoi(normal->substr(3, 2)));
  }

  int criadas = 0;
  for (const auto& [hora, minuto] : horas) {
    // Numbering follows the tasks already created, giving consecutive names from 1 that the next
    // removal will reach.
    plataforma::TarefaSemanal t{.nome = nome_tarefa(criadas + 1), .dias = codigos, .hora = hora,
                                .minuto = minuto, .comando = comando};
    plataforma::ResultadoComando r;
    try {
      r = agendador.criar(t);
    } catch (const ValorInvalidoError& e) {
      // Rethrown as this module's own error type, so callers handle a single kind of refusal.
      recusar(e.what());
    }
    if (r.codigo != 0) {
      // Prefers the error output and falls back to the standard output, so the operator sees a
      // reason when either has one.
      std::string motivo = texto::aparar(r.erro);
      if (motivo.empty()) motivo = texto::aparar(r.saida);
      recusar("Não foi possível criar a tarefa '" + t.nome + "' no Agendador do Windows" +
              (motivo.empty() ? "." : ": " + motivo));
    }
    ++criadas;
  }
  return Json{{"tarefas_criadas", criadas}};
}

Json sincronizar(const Json& agendamento, const fs::path& banco) {
  auto agendador = plataforma::agendador_do_sistema();
  const auto comando = comando_backup_agendado(banco);
  // Tarefas que apontam para um programa ausente falhariam caladas a cada horário: as antigas
  // saem e o operador fica sabendo.
  std::error_code e;
  // The error_code form makes a failed file lookup count as absent instead of throwing. With the
  // schedule off the program is not needed, so the check is skipped.
  if (verdadeiro(agendamento, "ativo") && !fs::is_regular_file(comando[0], e)) {
    agendador->remover(todas_as_tarefas());
    recusar("O programa do backup agendado não foi encontrado em " + comando[0] + ".");
  }
  return sincronizar(agendamento, comando, *agendador);
}

}  // namespace quelta::tarefa_service
