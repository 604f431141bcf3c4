#include "plataforma/agendador_schtasks.hpp"

#include <cstdio>

#include "core/comum/erros.hpp"

namespace quelta::plataforma {

namespace {

std::string horario(int hora, int minuto) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", hora, minuto);
  return buf;
}

void conferir(const TarefaSemanal& t) {
  if (t.dias.empty() || t.comando.empty() || t.hora < 0 || t.hora > 23 || t.minuto < 0 ||
      t.minuto > 59)
    throw ValorInvalidoError("Tarefa agendada incompleta: informe dias, horário e comando.");
  for (int d : t.dias)
    if (d < 0 || d > 6) throw ValorInvalidoError("Dia da semana fora de 0 a 6.");
}

}  // namespace

std::vector<std::string> schtasks_remover(const std::string& nome) {
  return {"schtasks", "/delete", "/tn", nome, "/f"};
}

std::vector<std::string> schtasks_criar(const TarefaSemanal& t) {
  conferir(t);
  std::string dias;
  for (int d : t.dias) dias += (dias.empty() ? "" : ",") + std::string(DIAS_SCHTASKS[d]);
  // O schtasks guarda /tr como a linha de comando da tarefa; o Windows a separa nas aspas. Um
  // caminho com aspas ou quebra de linha mudaria onde um argumento termina.
  std::string acao;
  for (const std::string& parte : t.comando) {
    if (parte.find_first_of("\"\r\n") != std::string::npos || parte.find('\0') != std::string::npos)
      throw ValorInvalidoError("Caminho inválido para a tarefa agendada: " + parte);
    acao += (acao.empty() ? "\"" : " \"") + parte + "\"";
  }
  return {"schtasks", "/create", "/tn", t.nome, "/sc", "weekly", "/d", dias,
          "/st", horario(t.hora, t.minuto), "/tr", acao, "/f"};
}

void AgendadorSchtasks::remover(const std::vector<std::string>& nomes) {
  // Tarefa ausente faz o schtasks falhar: é o esperado e não conta.
  for (const std::string& n : nomes) executor_(schtasks_remover(n));
}

ResultadoComando AgendadorSchtasks::criar(const TarefaSemanal& tarefa) {
  return executor_(schtasks_criar(tarefa));
}

}  // namespace quelta::plataforma
