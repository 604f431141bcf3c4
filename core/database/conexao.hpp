// Conexões SQLite configuradas do jeito que o outro programa da suíte espera (WAL e espera de
// 30 s por trava) e o pool de conexões de um arquivo. Uma sessão toma uma conexão do pool e a
// devolve ao fechar; cada conexão guarda os seus comandos preparados.
//
//   auto pool = Pool::abrir("/caminho/banco.db");
//   Sessao s(pool);
//
// Pool pode ser usado de várias threads; uma Conexao, por uma de cada vez.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/comum/erros.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace quelta::database {

// Falha do SQLite. A mensagem (what) é a frase em português para quem usa o programa, escolhida
// pelo código do erro (ocupado, disco cheio, arquivo danificado...); o texto técnico do SQLite
// com o comando fica em detalhe(), para os testes e o diagnóstico, nunca na tela. `travado()`
// diz se o banco ou a tabela estava travado por outra conexão.
class ErroBanco : public FalhaExternaError {
 public:
  ErroBanco(const std::string& detalhe, int codigo);
  int codigo() const { return codigo_; }
  const std::string& detalhe() const { return detalhe_; }
  bool travado() const;

 private:
  int codigo_;
  std::string detalhe_;
};

// A frase para o usuário de um código de erro do SQLite (o código primário decide).
std::string mensagem_do_banco(int codigo);

class Conexao {
 public:
  // Abre o arquivo com a espera por trava dada, roda "PRAGMA journal_mode=WAL" e
  // "PRAGMA busy_timeout" e registra a função SQL dobrar(texto) (dobra de caixa Unicode).
  Conexao(const std::filesystem::path& caminho, int espera_ms);
  ~Conexao();
  Conexao(const Conexao&) = delete;
  Conexao& operator=(const Conexao&) = delete;

  sqlite3* bruta() const { return db_; }
  const std::filesystem::path& caminho() const { return caminho_; }
  // Comando preparado do cache desta conexão (já reiniciado e sem parâmetros ligados). Vale até
  // a próxima chamada de preparar nesta conexão (o cache pode ser esvaziado).
  sqlite3_stmt* preparar(std::string_view sql);
  // Roda SQL sem parâmetros e sem resultado (BEGIN, COMMIT, DDL).
  void exec(const std::string& sql);
  bool em_transacao() const;
  // Lança ErroBanco com a mensagem atual da conexão.
  [[noreturn]] void falhar(int codigo, std::string_view contexto) const;

 private:
  sqlite3* db_ = nullptr;
  std::filesystem::path caminho_;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

class Pool : public std::enable_shared_from_this<Pool> {
 public:
  static std::shared_ptr<Pool> abrir(const std::filesystem::path& caminho);
  const std::filesystem::path& caminho() const { return caminho_; }

  // Conexão livre (ou nova); devolvida com devolver.
  std::unique_ptr<Conexao> tomar();
  void devolver(std::unique_ptr<Conexao> c);
  // Fecha as conexões livres (as emprestadas fecham quando voltam depois disso).
  void fechar();

  explicit Pool(std::filesystem::path caminho) : caminho_(std::move(caminho)) {}

 private:
  std::filesystem::path caminho_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Conexao>> livres_;
  bool fechado_ = false;
};

namespace detail {
// Espera por trava (ms) das conexões novas; 30000 salvo em testes que precisam ver as tentativas
// do preparo do esquema sem esperar 30 s.
int espera_banco_ms();
void definir_espera_banco_ms(int ms);
}  // namespace detail

}  // namespace quelta::database
