// Estoque. O ponto de venda baixa a mesma coluna em transações próprias; ler o estoque e gravar
// o novo valor fora de uma transação de escrita perderia a venda feita entre uma coisa e outra.
// Aqui a transação BEGIN IMMEDIATE é aberta antes da leitura: enquanto ela dura ninguém mais
// escreve no arquivo (o outro programa espera pela trava, até 30 s), e a conta é feita em
// decimal exato sobre o valor que acabou de ser lido.
#include "core/services/produtos/estoque_service.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "core/comum/texto.hpp"
#include "core/database/sessao.hpp"
#include "core/services/cadastros/campo.hpp"

namespace quelta::estoque_service {

namespace {

[[noreturn]] void recusar(const std::string& m) { throw EstoqueInvalidoError(m); }

// As mensagens do estoque não têm acento: são as mesmas que o programa de ponto de venda mostra.
const char* const QUANTIDADE_INVALIDA = "Quantidade invalida.";
const char* const NAO_ENCONTRADO = "Produto nao encontrado.";

constexpr int PRECISAO = 12;
constexpr int ESCALA = 3;

// Quantidade pela regra da página: com vírgula, os pontos de milhar saem ("1.234,5").
Decimal ler_quantidade(const Json& valor) {
  if (!valor.is_string() && !valor.is_number()) recusar(QUANTIDADE_INVALIDA);
  std::string t = texto::aparar(detail::texto_cru(valor));
  if (t.empty()) recusar(QUANTIDADE_INVALIDA);
  std::optional<Decimal> d = Decimal::tentar_pagina(t);
  if (!d || d->digitos_inteiros() > PRECISAO - ESCALA) recusar(QUANTIDADE_INVALIDA);
  Decimal q = d->quantizar(ESCALA);
  if (!q.cabe_em(PRECISAO, ESCALA)) recusar(QUANTIDADE_INVALIDA);
  return q;
}

std::string motivo_ou(std::string_view motivo, const char* padrao) {
  std::string m = texto::aparar(motivo);
  return m.empty() ? std::string(padrao) : texto::cortar(m, 200);
}

Decimal somar(const Decimal& a, const Decimal& b) {
  Decimal r = a + b;
  if (!r.cabe_em(PRECISAO, ESCALA)) recusar(QUANTIDADE_INVALIDA);
  return r;
}

Registro nova_movimentacao(Sessao& s, int64_t produto_id, std::string_view tipo,
                           const Decimal& quantidade, const Decimal& apos, const std::string& motivo) {
  Registro m = s.novo("movimentacoes_estoque");
  m.definir("produto_id", produto_id);
  m.definir("tipo", std::string(tipo));
  m.definir("quantidade", quantidade);
  m.definir("estoque_apos", apos);
  m.definir("motivo", motivo);
  return m;
}

// O produto como está no arquivo, lido dentro da transação de escrita já aberta. A sessão pode
// guardar uma cópia lida antes (a tela que abriu o produto, um documento que o leu): o ponto de
// venda pode ter baixado o estoque desde então, e a conta feita sobre a cópia gravaria por cima
// da venda. Recarregada, a mesma cópia passa a mostrar o estoque atual a quem a guarda.
Registro produto_atual(Sessao& s, int64_t produto_id) {
  auto p = produto_id > 0 ? s.consulta("produtos").onde("id", "=", produto_id).recarregar().primeiro()
                          : std::nullopt;
  if (!p) recusar(NAO_ENCONTRADO);
  return *p;
}

}  // namespace

Registro registrar_entrada(Sessao& s, int64_t produto_id, const Json& quantidade,
                           std::string_view motivo) {
  const Decimal q = ler_quantidade(quantidade);
  if (q.sinal() <= 0) recusar("Quantidade deve ser maior que zero.");
  try {
    s.iniciar_escrita();
    Registro p = produto_atual(s, produto_id);
    const Decimal novo = somar(p.decimal("estoque"), q);
    p.definir("estoque", novo);
    Registro m = nova_movimentacao(s, p.id(), "Entrada", q, novo, motivo_ou(motivo, "Entrada de estoque"));
    s.commit();
    return m;
  } catch (...) {
    s.rollback();
    throw;
  }
}

Registro ajustar(Sessao& s, int64_t produto_id, const Json& novo_estoque, std::string_view motivo) {
  const Decimal novo = ler_quantidade(novo_estoque);
  try {
    s.iniciar_escrita();
    Registro p = produto_atual(s, produto_id);
    const Decimal diferenca = novo - p.decimal("estoque");
    p.definir("estoque", novo);
    Registro m = nova_movimentacao(s, p.id(), "Ajuste", diferenca.abs(), novo,
                                   motivo_ou(motivo, "Ajuste de inventario"));
    s.commit();
    return m;
  } catch (...) {
    s.rollback();
    throw;
  }
}

Registro movimentar(Sessao& s, int64_t produto_id, std::string_view tipo, const Decimal& quantidade,
                    std::string_view motivo) {
  if (tipo != "Entrada" && tipo != "Saida") throw ErroInterno("Movimentação de tipo desconhecido.");
  s.iniciar_escrita();
  Registro p = produto_atual(s, produto_id);
  const Decimal q = quantidade.abs().quantizar(ESCALA);
  const Decimal novo = somar(p.decimal("estoque"), tipo == "Entrada" ? q : -q);
  p.definir("estoque", novo);
  return nova_movimentacao(s, produto_id, tipo, q, novo, texto::cortar(std::string(motivo), 200));
}

std::vector<MovimentacaoListada> listar_movimentacoes(Sessao& s, std::optional<int64_t> produto_id,
                                                      int64_t limite) {
  auto q = s.consulta("movimentacoes_estoque");
  if (produto_id && *produto_id != 0) q.onde("produto_id", "=", *produto_id);
  auto movs = q.ordenar("id", true).limite(limite).todos();
  std::set<int64_t> ids;
  for (const Registro& m : movs) ids.insert(m.inteiro("produto_id"));
  std::map<int64_t, Registro> produtos;
  if (!ids.empty()) {
    std::vector<Valor> v(ids.begin(), ids.end());
    for (Registro& p : s.consulta("produtos").onde_em("id", v).todos()) produtos.emplace(p.id(), p);
  }
  std::vector<MovimentacaoListada> saida;
  saida.reserve(movs.size());
  for (Registro& m : movs) {
    auto it = produtos.find(m.inteiro("produto_id"));
    saida.push_back({m, it == produtos.end() ? std::nullopt : std::optional<Registro>(it->second)});
  }
  return saida;
}

std::vector<Registro> produtos_abaixo_minimo(Sessao& s) {
  return s.consulta("produtos")
      .onde("ativo", "=", true)
      .onde_sql("estoque_minimo > 0 AND estoque < estoque_minimo", {})
      .ordenar("descricao")
      .todos();
}

Json movimentacao_json(const MovimentacaoListada& ml) {
  const Registro& m = ml.movimentacao;
  Json j = Json::object();
  j["id"] = m.id();
  auto criado = m.instante("criado_em");
  j["data"] = criado ? Json(criado->iso()) : Json(nullptr);
  // Produto excluído depois da movimentação: o histórico continua, com o id que ele tinha.
  j["produto"] = ml.produto ? ml.produto->texto("descricao")
                            : "(produto excluído, id " + std::to_string(m.inteiro("produto_id")) + ")";
  j["tipo"] = m.texto("tipo");
  j["quantidade"] = m.decimal("quantidade").para_double();
  j["estoque_apos"] = m.decimal("estoque_apos").para_double();
  j["motivo"] = m.texto("motivo");
  return j;
}

}  // namespace quelta::estoque_service
