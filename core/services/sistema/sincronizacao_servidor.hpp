// Uso interno da sincronização: a conexão libpq com o servidor central e o esquema criado lá a
// partir do catálogo. Só sincronizacao_service.cpp inclui este arquivo.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace quelta::modelos {
struct Coluna;
}

namespace quelta::sistema::detail {

// Falha do servidor com o texto original do libpq (traduzido por quem a captura).
class FalhaServidor : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ApagarResultado {
  void operator()(pg_result* r) const;
};

// Resultado em texto (formato de texto do libpq); valor nulo vira std::nullopt.
class Resultado {
 public:
  explicit Resultado(pg_result* r) : r_(r) {}
  int linhas() const;
  std::optional<std::string> valor(int linha, int coluna) const;
  std::string texto(int linha, int coluna) const { return valor(linha, coluna).value_or(""); }

 private:
  std::unique_ptr<pg_result, ApagarResultado> r_;
};

using Parametro = std::optional<std::string>;

struct DadosConexao {
  std::string host;
  int porta = 5432;
  std::string banco;
  std::string usuario;
  std::string senha;
  bool exigir_ssl = true;
};

class Servidor {
 public:
  // Conecta (TLS com certificado e nome do servidor conferidos quando exigir_ssl), põe a sessão
  // em UTC e confere o esquema. Lança FalhaServidor.
  explicit Servidor(const DadosConexao& d);
  ~Servidor();
  Servidor(const Servidor&) = delete;
  Servidor& operator=(const Servidor&) = delete;

  // Comando com os valores como parâmetros ligados ($1, $2 ...). Lança FalhaServidor.
  Resultado executar(const std::string& sql, const std::vector<Parametro>& parametros = {});
  // COPY ... FROM STDIN com as linhas já no formato de texto do COPY. Lança FalhaServidor.
  void copiar(const std::string& sql_copy, const std::string& dados);
  // Como executar, mas devolve a mensagem de erro em vez de lançar (vazio: deu certo).
  std::string tentar(const std::string& sql, const std::vector<Parametro>& parametros = {});
  bool conectado() const;

 private:
  pg_conn* c_ = nullptr;
};

// Cria as tabelas que faltam (sincronizadas completas; as locais apontadas por elas só com id e
// uuid, como âncora da tradução), acrescenta colunas novas e o gatilho que carimba alterado_em
// com o relógio do servidor. Sob trava consultiva: dois terminais de versões diferentes podem
// conectar juntos.
void conferir_esquema(Servidor& srv);

// Tabelas que existem no servidor só como âncora de identidade.
const std::vector<std::string>& tabelas_ancora();

// Tipo da coluna no servidor (inteiros em BIGINT, instantes em TIMESTAMPTZ, o resto como local).
std::string tipo_servidor(const modelos::Coluna& c);

// Um valor no formato de texto do COPY (nulo como \N; barra, tabulação e quebras escapadas),
// acrescentado a `saida`.
void acrescentar_copy(std::string& saida, const Parametro& valor);

// "t" com aspas (os nomes vêm só do catálogo; as aspas protegem de palavras reservadas).
std::string ident(const std::string& nome);

}  // namespace quelta::sistema::detail
