// Sessao: unidade de trabalho sobre um arquivo. Lê registros (mapa de identidade: a mesma linha
// é sempre o mesmo Registro na sessão), guarda os novos, alterados e excluídos e grava tudo de
// uma vez no flush, que é o único lugar onde os campos de sincronização são carimbados.
//
//   Sessao s = database::nova_sessao();
//   Registro p = s.novo("produtos");
//   p.definir("codigo_barras", "789..."); p.definir("descricao", "Leite");
//   auto baratos = s.consulta("produtos").onde("preco", "<", Decimal::de_inteiro(5)).todos();
//   s.commit();
//
// Regras de transação: leituras rodam sem trava de escrita (fora de transação); o primeiro flush
// que escreve, um executar que escreve ou iniciar_escrita() abre BEGIN IMMEDIATE, que vai até
// commit ou rollback. Toda consulta faz flush antes. Fechar (destruir) a sessão sem commit
// desfaz o que ela escreveu. Uma sessão é usada por uma thread de cada vez.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/comum/valor.hpp"
#include "core/database/registro.hpp"
#include "core/models/catalogo.hpp"

struct sqlite3_stmt;

namespace quelta::database {

class Pool;
class Conexao;
class Sessao;

// Uma linha de Sessao::percorrer, lida sem cópia: os textos valem só durante a chamada.
class LinhaLida {
 public:
  explicit LinhaLida(sqlite3_stmt* st) : st_(st) {}
  bool nula(int i) const;
  int64_t inteiro(int i) const;
  // O texto como está no banco (número vira o seu texto); nulo vira vazio.
  std::string_view texto(int i) const;
  // O valor como em ResultadoSql.
  Valor valor(int i) const;

 private:
  sqlite3_stmt* st_;
};

// Resultado de SQL livre (relatórios, agregados): nomes das colunas e linhas de valores. Os
// valores vêm pela classe de armazenamento do SQLite: INTEGER -> int64, REAL -> Decimal (lido do
// texto do número), TEXT -> texto, NULL -> Nulo.
struct ResultadoSql {
  std::vector<std::string> colunas;
  std::vector<std::vector<Valor>> linhas;
  // Posição da coluna pelo nome, ou -1.
  int posicao(std::string_view nome) const;
};

// Consulta sobre uma tabela do catálogo. Colunas só do catálogo (coluna desconhecida lança
// ErroInterno); todo valor vai como parâmetro ligado.
//
//   s.consulta("produtos").onde("ativo", "=", true).contem({"descricao", "marca"}, termo)
//    .ordenar("descricao").limite(50).todos();
class Consulta {
 public:
  // Operadores aceitos: = <> != < <= > >=. Com Nulo, "=" vira IS NULL e "<>"/"!=" IS NOT NULL.
  Consulta& onde(std::string_view coluna, std::string_view operador, Valor valor);
  Consulta& onde_nulo(std::string_view coluna);
  Consulta& onde_nao_nulo(std::string_view coluna);
  // coluna IN (...); lista vazia não casa nenhuma linha.
  Consulta& onde_em(std::string_view coluna, const std::vector<Valor>& valores);
  // Busca sem caixa: alguma das colunas contém o termo (dobra de caixa Unicode dos dois lados;
  // o que o usuário digita nunca é curinga). Termo vazio não filtra.
  Consulta& contem(const std::vector<std::string>& colunas, std::string_view termo);
  // Condição escrita pelo código (nunca pela entrada): trecho SQL com '?' e os valores ligados,
  // p.ex. onde_sql("(vencimento < ? OR status = ?)", {hoje, "Aberto"}).
  Consulta& onde_sql(std::string trecho, std::vector<Valor> parametros);
  Consulta& ordenar(std::string_view coluna, bool decrescente = false);
  // Lê só estas colunas (mais id e os campos de carimbo), para mudar muitas linhas largas sem
  // trazer o resto. Ler uma coluna deixada de fora lança ErroInterno; defini-la grava o valor.
  Consulta& colunas(const std::vector<std::string>& nomes);
  Consulta& limite(int64_t n);
  Consulta& deslocamento(int64_t n);
  // As linhas que a sessão já tinha passam a ter os valores do arquivo agora (sem isto, a linha
  // já carregada vence). Para ler-depois-escrever dentro da transação de escrita: uma cópia lida
  // antes dela pode estar velha. Mudanças ainda não gravadas não se perdem: a consulta grava
  // antes de ler. Referências a valores da linha obtidas antes deixam de valer.
  Consulta& recarregar();

  std::vector<Registro> todos();
  std::optional<Registro> primeiro();
  int64_t contar();
  bool existe();

 private:
  friend class Sessao;
  Consulta(Sessao& s, const modelos::Tabela& t) : s_(&s), t_(&t) {}
  std::string sql_onde() const;

  Sessao* s_;
  const modelos::Tabela* t_;
  std::vector<std::string> condicoes_;
  std::vector<Valor> parametros_;
  std::vector<std::string> ordem_;
  std::vector<int> colunas_;  // vazio: todas
  int64_t limite_ = -1;
  int64_t deslocamento_ = 0;
  bool recarregar_ = false;
};

class Sessao {
 public:
  // Sessão sobre um pool (normalmente via database::nova_sessao / nova_sessao_global).
  explicit Sessao(std::shared_ptr<Pool> pool);
  Sessao(Sessao&&) noexcept;
  Sessao& operator=(Sessao&&) noexcept;
  Sessao(const Sessao&) = delete;
  Sessao& operator=(const Sessao&) = delete;
  // Desfaz o que não teve commit e devolve a conexão ao pool.
  ~Sessao();

  // A linha pelo id (do mapa de identidade quando já carregada), ou vazio.
  std::optional<Registro> obter(std::string_view tabela, int64_t id);
  // Começo de uma consulta sobre a tabela.
  Consulta consulta(std::string_view tabela);

  // Linha nova já guardada na sessão (inserida no próximo flush).
  Registro novo(std::string_view tabela);
  // Guarda na sessão uma linha criada com Registro::criar (ou carregada por outra sessão:
  // então passa a ser acompanhada por esta).
  void adicionar(const Registro& r);
  // Marca a linha para exclusão no próximo flush (linha nova ainda não inserida só sai da sessão).
  void excluir(const Registro& r);

  // SQL livre escrito pelo código, valores sempre ligados. executar devolve as linhas mudadas;
  // escritas por aqui não são carimbadas e não atualizam registros já carregados. Ambos fazem
  // flush antes; um comando que escreve abre a transação de escrita (PRAGMA e VACUUM não).
  int64_t executar(std::string_view sql, const std::vector<Valor>& parametros = {});
  ResultadoSql consultar(std::string_view sql, const std::vector<Valor>& parametros = {});
  // Como consultar, mas entrega cada linha a `linha` em vez de guardá-las: listas longas escritas
  // direto na resposta, sem um vetor de valores por linha.
  void percorrer(std::string_view sql, const std::vector<Valor>& parametros,
                 const std::function<void(const LinhaLida&)>& linha);
  // Último id inserido nesta conexão (depois de executar um INSERT).
  int64_t ultimo_id() const;

  // Grava as mudanças pendentes (inserções, alterações carimbadas, exclusões) sem commit.
  void flush();
  // flush e COMMIT. A sessão continua utilizável; os registros mantêm seus valores.
  void commit();
  // Desfaz a transação e solta todos os registros (continuam legíveis, mas a sessão não os
  // acompanha mais; a próxima leitura volta ao banco).
  void rollback();
  // Abre a transação de escrita (BEGIN IMMEDIATE) já, antes de ler: contadores, verificações de
  // duplicidade e ler-depois-escrever acontecem dentro dela.
  void iniciar_escrita();
  bool em_transacao() const;
  // flush e esquece o mapa de identidade (útil depois de executar que mudou linhas carregadas).
  void limpar();

  // Uso interno (motor de consultas, esquema).
  Conexao& conexao();
  // `indice` nulo: um valor por coluna; senão, o lugar de cada coluna em `valores` (-1: não lida).
  Registro acompanhar_linha(const modelos::Tabela& t, std::vector<Valor>&& valores,
                            const std::shared_ptr<const std::vector<int>>& indice = nullptr);

 private:
  friend class Consulta;  // a leitura põe as linhas direto no mapa de identidade
  struct Estado;
  std::unique_ptr<Estado> e_;
};

}  // namespace quelta::database
