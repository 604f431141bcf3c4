#include "plataforma/agendador_crontab.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/comum/erros.hpp"

namespace quelta::plataforma {

namespace fs = std::filesystem;

namespace {

const std::string MARCA = " # ";

bool nome_valido(const std::string& n) {
  return !n.empty() && std::all_of(n.begin(), n.end(), [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// Aspas simples para o /bin/sh que o cron chama. O cron lê a linha antes da shell: um "%" sem
// barra vira quebra de linha (e o resto vai para a entrada do comando), por isso leva "\".
std::string parte_do_comando(const std::string& p) {
  if (p.find_first_of("\r\n") != std::string::npos || p.find('\0') != std::string::npos)
    throw ValorInvalidoError("Caminho inválido para a tarefa agendada: " + p);
  std::string r = "'";
  for (char c : p) {
    if (c == '\'') r += "'\\''";
    else if (c == '%') r += "\\%";
    else r += c;
  }
  return r + "'";
}

bool da_tarefa(const std::string& linha, const std::string& nome) {
  const std::string fim = MARCA + nome;
  return linha.size() >= fim.size() && linha.compare(linha.size() - fim.size(), fim.size(), fim) == 0;
}

std::vector<std::string> linhas_de(const std::string& texto) {
  std::vector<std::string> r;
  size_t ini = 0;
  while (ini < texto.size()) {
    size_t fim = texto.find('\n', ini);
    if (fim == std::string::npos) fim = texto.size();
    r.push_back(texto.substr(ini, fim - ini));
    ini = fim + 1;
  }
  return r;
}

}  // namespace

std::string linha_crontab(const TarefaSemanal& t) {
  if (!nome_valido(t.nome)) throw ValorInvalidoError("Nome de tarefa inválido: " + t.nome);
  if (t.dias.empty() || t.comando.empty() || t.hora < 0 || t.hora > 23 || t.minuto < 0 ||
      t.minuto > 59)
    throw ValorInvalidoError("Tarefa agendada incompleta: informe dias, horário e comando.");
  // Dias em número: o cron do Debian não aceita listas de nomes ("MON,WED").
  std::string dias;
  for (int d : t.dias) {
    if (d < 0 || d > 6) throw ValorInvalidoError("Dia da semana fora de 0 a 6.");
    dias += (dias.empty() ? "" : ",") + std::to_string(d);
  }
  std::string linha = std::to_string(t.minuto) + " " + std::to_string(t.hora) + " * * " + dias;
  for (const std::string& p : t.comando) linha += " " + parte_do_comando(p);
  return linha + MARCA + t.nome;
}

std::vector<std::string> AgendadorCrontab::ler(ResultadoComando& falha) {
  std::vector<std::string> argv = crontab_;
  argv.push_back("-l");
  ResultadoComando r = executor_(argv);
  if (r.codigo == 0) return linhas_de(r.saida);
  // "no crontab for <usuário>": ainda não há crontab, o que não é erro.
  if (r.codigo > 0 && r.erro.find("no crontab") != std::string::npos) return {};
  falha = r;
  return {};
}

ResultadoComando AgendadorCrontab::instalar(const std::vector<std::string>& linhas) {
  // O crontab novo vai por um arquivo só do dono: "crontab -" leria da entrada padrão, que o
  // executor não oferece.
  std::random_device rd;
  const fs::path arq = fs::temp_directory_path() /
                       ("quelta_crontab_" + std::to_string(rd()) + std::to_string(rd()) + ".txt");
  ResultadoComando r;
  {
    std::FILE* f = std::fopen(arq.c_str(), "wx");
    if (f == nullptr) {
      r.erro = "Não foi possível preparar o crontab em " + arq.string() + ".";
      return r;
    }
    std::error_code e;
    fs::permissions(arq, fs::perms::owner_read | fs::perms::owner_write, e);
    for (const std::string& l : linhas) {
      std::fputs(l.c_str(), f);
      std::fputc('\n', f);
    }
    const bool gravou = std::fflush(f) == 0;
    std::fclose(f);
    if (!gravou) {
      fs::remove(arq, e);
      r.erro = "Não foi possível gravar o crontab em " + arq.string() + ".";
      return r;
    }
  }
  std::vector<std::string> argv = crontab_;
  argv.push_back(arq.string());
  r = executor_(argv);
  std::error_code e;
  fs::remove(arq, e);
  return r;
}

void AgendadorCrontab::remover(const std::vector<std::string>& nomes) {
  ResultadoComando falha;
  falha.codigo = 0;
  std::vector<std::string> linhas = ler(falha);
  if (falha.codigo != 0) return;  // sem ler, não se reescreve: as linhas dos outros se perderiam
  const size_t antes = linhas.size();
  std::erase_if(linhas, [&](const std::string& l) {
    return std::any_of(nomes.begin(), nomes.end(), [&](const std::string& n) { return da_tarefa(l, n); });
  });
  if (linhas.size() != antes) instalar(linhas);
}

ResultadoComando AgendadorCrontab::criar(const TarefaSemanal& tarefa) {
  const std::string nova = linha_crontab(tarefa);
  ResultadoComando falha;
  falha.codigo = 0;
  std::vector<std::string> linhas = ler(falha);
  if (falha.codigo != 0) return falha;
  std::erase_if(linhas, [&](const std::string& l) { return da_tarefa(l, tarefa.nome); });
  linhas.push_back(nova);
  return instalar(linhas);
}

}  // namespace quelta::plataforma
