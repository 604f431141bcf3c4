// Regras das sessões de caixa. O dinheiro na gaveta nunca é gravado: sai da soma dos movimentos
// a cada pergunta, e assim não se descola do histórico que o produziu, mesmo com o PDV gravando
// no mesmo arquivo.
#include "core/services/sistema/caixa_service.hpp"

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "core/comum/texto.hpp"
#include "core/database/sessao.hpp"
#include "core/services/sistema/sistema_service.hpp"

namespace quelta::caixa {

namespace {

constexpr const char* TRACO = "—";

// Rounds to cents while still decimal and converts to double last, for JSON output. Sums and
// comparisons stay in Decimal; feeding this result back into them would bring in binary rounding.
double dinheiro(const Decimal& d) { return d.quantizar(2).para_double(); }
std::string texto2(const Decimal& d) { return d.quantizar(2).texto(); }

// Turns typed text into an amount with two decimals, or throws with the field's label in front so
// the operator knows which value to correct. The sign is not checked here: each caller applies its
// own rule, since opening and counting accept zero while manual movements do not.
Decimal ler_valor(std::string_view texto, const std::string& rotulo) {
  std::optional<Decimal> d = Decimal::tentar_pagina(texto);
  // The size is tested again after rounding because rounding can carry into a new digit: with 18
  // digits, 2 of them decimal, 9999999999999999.995 would round up to a number with 17 integer
  // digits.
  if (!d || !d->cabe_em(18, 2) || !d->quantizar(2).cabe_em(18, 2))
    throw CaixaInvalidoError(rotulo + ": valor numérico inválido.");
  return d->quantizar(2);
}

// Text made of blanks counts as absent, which lets callers fall back with value_or or leave the
// column unset.
std::optional<std::string> aparado_ou_nulo(std::string_view t) {
  std::string a = texto::aparar(t);
  if (a.empty()) return std::nullopt;
  return a;
}

// Efeito de um movimento no dinheiro da gaveta: +1, -1 ou 0. Venda e devolução só mexem na
// gaveta quando foram em dinheiro; cartão, PIX e o resto nunca entram nela.
int efeito(const Registro& m) {
  // Types not named here fall through to 0. That is what keeps the "Fechamento" movement, which
  // carries the counted amount, from being added to the drawer. A new type that moves cash must be
  // listed here or the balance will ignore it.
  const std::string tipo = m.texto("tipo");
  if (tipo == "Abertura" || tipo == "Suprimento" || tipo == "Recebimento") return 1;
  if (tipo == "Sangria") return -1;
  // A missing payment method compares unequal to "Dinheiro", so a sale without one does not count
  // as cash.
  const bool dinheiro_vivo = m.texto_ou_nulo("forma_pagamento") == std::optional<std::string>("Dinheiro");
  if (tipo == "Venda") return dinheiro_vivo ? 1 : 0;
  if (tipo == "Devolucao") return dinheiro_vivo ? -1 : 0;
  return 0;
}

std::vector<Registro> movimentos(Sessao& s, const Registro& caixa) {
  return s.consulta("movimentos_caixa").onde("caixa_sessao_id", "=", caixa.id()).ordenar("id").todos();
}

// Builds a movement without committing; the caller owns the transaction. The session must already
// have its id, because it is copied here.
Registro novo_movimento(Sessao& s, const Registro& caixa, const char* tipo, const Decimal& valor,
                        std::optional<std::string> descricao) {
  Registro m = s.novo("movimentos_caixa");
  m.definir("caixa_sessao_id", caixa.id());
  m.definir("tipo", tipo);
  // Amounts are stored without sign and the direction comes from the type, through efeito. A
  // withdrawal passed as -30 is stored as 30.00 and still subtracts.
  m.definir("valor", valor.abs().quantizar(2));
  if (descricao) m.definir("descricao", *descricao);
  return m;
}

// Ler e escrever numa transação de escrita só, aberta antes da primeira leitura: o PDV pode
// abrir outro caixa ou sangrar o mesmo entre a verificação e a gravação. Recusa desfaz tudo.
template <class F>
auto em_escrita(Sessao& s, F&& f) {
  // The function passed in must call commit itself before returning, since nothing here does it on
  // success. On any exception the transaction is undone and the same error goes on to the caller,
  // so its message is kept.
  s.iniciar_escrita();
  try {
    return f();
  } catch (...) {
    s.rollback();
    throw;
  }
}

Json instante_json(const std::optional<Instante>& i) {
  return i ? Json(i->com_zona(true).iso()) : Json(nullptr);
}
Json dinheiro_ou_nulo(const std::optional<Decimal>& d) {
  return d ? Json(dinheiro(*d)) : Json(nullptr);
}

}  // namespace

// Picks the open session with the highest id. Without an operator the filter is skipped and a
// session of any operator matches, which is why abrir words its refusal differently in the two
// cases.
std::optional<Registro> sessao_aberta(Sessao& s, std::optional<int64_t> operador_id) {
  auto q = s.consulta("caixa_sessoes").onde("status", "=", std::string("Aberta"));
  if (operador_id) q.onde("operador_id", "=", *operador_id);
  return q.ordenar("id", true).primeiro();
}

// Tells a missing session from a closed one through different messages. Code about to write should
// call it inside em_escrita, as sangria and fechar do; otherwise the session could be closed
// between this check and the write.
Registro exigir_aberta(Sessao& s, int64_t caixa_id) {
  std::optional<Registro> c = s.obter("caixa_sessoes", caixa_id);
  if (!c) throw CaixaInvalidoError("Sessão de caixa não encontrada.");
  if (c->texto("status") != "Aberta") throw CaixaInvalidoError("Esta sessão de caixa já está fechada.");
  return *c;
}

Registro abrir(Sessao& s, std::string_view valor_abertura, std::string_view operador,
               std::optional<int64_t> terminal_id, std::optional<int64_t> operador_id) {
  return em_escrita(s, [&] {
    // With an operator id the limit is one open session per operator. Without it, any open session
    // at all blocks the opening.
    if (sessao_aberta(s, operador_id))
      throw CaixaInvalidoError(operador_id
                                   ? "Você já tem um caixa aberto — feche-o antes de abrir outro."
                                   : "Já existe um caixa aberto — feche-o antes de abrir outro.");
    const Decimal fundo = ler_valor(valor_abertura, "Valor de abertura");
    if (fundo.sinal() < 0) throw CaixaInvalidoError("O valor de abertura não pode ser negativo.");
    Registro c = s.novo("caixa_sessoes");
    if (terminal_id) c.definir("terminal_id", *terminal_id);
    if (operador_id) c.definir("operador_id", *operador_id);
    if (auto nome = aparado_ou_nulo(operador)) c.definir("operador_nome", *nome);
    c.definir("valor_abertura", fundo);
    // Flushed before the movement is created because novo_movimento copies the session's id.
    s.flush();
    // A zero fund opens the session with no movement, and the balance still starts at 0 because it
    // is a sum over an empty list. With 100.00, the "Abertura" movement is what puts the money in
    // the drawer; valor_abertura in the session is not read by saldo_dinheiro.
    if (fundo.sinal() > 0) novo_movimento(s, c, "Abertura", fundo, "Fundo de troco");
    s.commit();
    return c;
  });
}

namespace {
// Sangria e suprimento: dinheiro tirado ou posto na gaveta à mão, com o motivo ou o padrão.
struct Manual {
  const char* tipo;
  const char* rotulo;
  const char* sem_valor;
  const char* motivo_padrao;
  // When set, the amount may equal the cash in the drawer but not exceed it: with 70.00 inside,
  // 70.00 is accepted and 70.01 refused.
  bool limitado_ao_saldo;
};
constexpr Manual SANGRIA{"Sangria", "Valor da sangria", "O valor da sangria deve ser maior que zero.",
                         "Retirada de numerário", true};
constexpr Manual SUPRIMENTO{"Suprimento", "Valor do suprimento",
                            "O valor do suprimento deve ser maior que zero.", "Entrada de numerário",
                            false};

// Shared path of withdrawals and supplies; the Manual record holds all that differs between them.
// The session check, the balance and the insert run in one write transaction, so the balance
// compared is still the current one when the movement is saved.
Registro movimento_manual(Sessao& s, const Manual& m, int64_t caixa_id, std::string_view valor,
                          std::string_view motivo) {
  return em_escrita(s, [&] {
    Registro c = exigir_aberta(s, caixa_id);
    const Decimal v = ler_valor(valor, m.rotulo);
    if (v.sinal() <= 0) throw CaixaInvalidoError(m.sem_valor);
    if (m.limitado_ao_saldo) {
      const Decimal saldo = saldo_dinheiro(s, c);
      if (v > saldo) {
        // No fechamento cego a recusa não diz o saldo: seria o esperado que a contagem esconde.
        if (fechamento_cego(s)) throw CaixaInvalidoError("Sangria maior que o dinheiro em caixa.");
        throw CaixaInvalidoError("Sangria maior que o dinheiro em caixa (" + texto2(saldo) + ").");
      }
    }
    // A blank reason is replaced by the default text, so a manual movement does not end up without
    // a description.
    Registro r = novo_movimento(s, c, m.tipo, v, aparado_ou_nulo(motivo).value_or(m.motivo_padrao));
    s.commit();
    return r;
  });
}
}  // namespace

Registro sangria(Sessao& s, int64_t caixa_id, std::string_view valor, std::string_view motivo) {
  return movimento_manual(s, SANGRIA, caixa_id, valor, motivo);
}

Registro suprimento(Sessao& s, int64_t caixa_id, std::string_view valor, std::string_view motivo) {
  return movimento_manual(s, SUPRIMENTO, caixa_id, valor, motivo);
}

namespace {
// Copies the payment method from the sale because efeito decides by it whether the drawer changes.
// The sale id is linked when it is positive, so a sale that has no id yet produces a movement
// without the link.
Registro movimento_da_venda(Sessao& s, const Registro& caixa, const Registro& venda, const char* tipo,
                            std::string descricao) {
  Registro m = novo_movimento(s, caixa, tipo, venda.decimal("total"), std::move(descricao));
  if (auto forma = venda.texto_ou_nulo("forma_pagamento")) m.definir("forma_pagamento", *forma);
  if (venda.id() > 0) m.definir("venda_id", venda.id());
  return m;
}
}  // namespace

// The session is taken as given: its status is not checked here, so pass one that is known to be
// open. A card sale is recorded too; it appears in the totals but has no effect on the cash.
void registrar_venda(Sessao& s, const Registro& caixa, const Registro& venda) {
  movimento_da_venda(s, caixa, venda, "Venda", "Venda " + std::to_string(venda.inteiro("numero")));
}

// An empty result means that nothing was recorded, which the caller must be ready for. When there
// is a movement it is still uncommitted, and it is booked in the session passed in, whichever
// session the sale itself belonged to.
std::optional<Registro> registrar_devolucao(Sessao& s, const std::optional<Registro>& caixa,
                                            const Registro& venda, std::string_view descricao) {
  // Turno fechado já teve a contagem assinada: a correção vira assunto financeiro, não da gaveta.
  if (!caixa || caixa->texto("status") != "Aberta") return std::nullopt;
  std::string d = texto::aparar(descricao);
  if (d.empty()) d = "Cancelamento da venda " + std::to_string(venda.inteiro("numero"));
  return movimento_da_venda(s, *caixa, venda, "Devolucao", std::move(d));
}

Decimal saldo_dinheiro(Sessao& s, const Registro& caixa) {
  // Pending movements have to reach the database first, or the query below would miss those
  // created in this same transaction.
  s.flush();
  Decimal saldo;
  // Adds or subtracts by efeito. Opening 100.00, cash sale 50.00, card sale 80.00 and withdrawal
  // 30.00 give 100 + 50 + 0 - 30 = 120.00. The result is not held at zero: a cash refund larger
  // than the contents makes it negative.
  for (const Registro& m : movimentos(s, caixa)) {
    const int e = efeito(m);
    if (e > 0) saldo += m.decimal("valor");
    else if (e < 0) saldo -= m.decimal("valor");
  }
  return saldo;
}

// Builds totals and the movement list in one pass, then asks saldo_dinheiro for the cash. The
// opening fund appears in valor_abertura and in the list, but belongs to no sales total.
Json resumo(Sessao& s, const Registro& caixa, bool ocultar_esperado) {
  s.flush();
  std::map<std::string, Decimal> por_forma;  // ordem alfabética
  int64_t vendas = 0;
  Decimal total_vendas, devolucoes, sangrias, suprimentos;
  Json lista = Json::array();
  const std::vector<Registro> movs = movimentos(s, caixa);
  for (const Registro& m : movs) {
    const std::string tipo = m.texto("tipo");
    const Decimal v = m.decimal("valor");
    // Movements without a payment method are grouped under "Outros" in the totals, while the list
    // further down shows a dash for the same case.
    const std::string forma = m.texto_ou_nulo("forma_pagamento").value_or("Outros");
    if (tipo == "Venda") {
      ++vendas;
      total_vendas += v;
      por_forma[forma] += v;
    } else if (tipo == "Devolucao") {
      devolucoes += v;
      // por_forma holds net amounts: sales of 50.00 and a refund of 20.00 in the same method leave
      // 30.00. A method that had refunds but no sales in this session comes out negative.
      por_forma[forma] -= v;
    } else if (tipo == "Sangria") {
      sangrias += v;
    } else if (tipo == "Suprimento") {
      suprimentos += v;
    }
    lista.push_back({{"id", m.id()},
                     {"data_hora", instante_json(m.instante("data_hora"))},
                     {"tipo", tipo},
                     {"forma_pagamento", m.texto_ou_nulo("forma_pagamento").value_or(TRACO)},
                     {"valor", dinheiro(v)},
                     {"descricao", m.texto_ou_nulo("descricao").value_or("")}});
  }
  Json formas = Json::object();
  for (const auto& [f, v] : por_forma) formas[f] = dinheiro(v);
  Json r = {{"id", caixa.id()},
            {"status", caixa.texto("status")},
            {"operador", caixa.texto_ou_nulo("operador_nome").value_or(TRACO)},
            {"data_abertura", instante_json(caixa.instante("data_abertura"))},
            {"valor_abertura", dinheiro(caixa.decimal("valor_abertura"))},
            {"vendas", vendas},
            {"total_vendas", dinheiro(total_vendas)},
            {"devolucoes", dinheiro(devolucoes)},
            {"total_liquido", dinheiro(total_vendas - devolucoes)},
            {"sangrias", dinheiro(sangrias)},
            {"suprimentos", dinheiro(suprimentos)},
            {"por_forma", formas},
            {"movimentos", lista},
            {"cego", ocultar_esperado}};
  // The key is left out, not sent as null, when the expected value is hidden. Readers should look
  // at "cego" before using it.
  if (!ocultar_esperado) r["saldo_dinheiro"] = dinheiro(saldo_dinheiro(s, caixa));
  // The closing fields exist in the answer just for closed sessions, so a page must test the
  // status before reading them.
  if (caixa.texto("status") == "Fechada") {
    r["data_fechamento"] = instante_json(caixa.instante("data_fechamento"));
    r["valor_informado"] = dinheiro_ou_nulo(caixa.decimal_ou_nulo("valor_fechamento_informado"));
    r["valor_calculado"] = dinheiro_ou_nulo(caixa.decimal_ou_nulo("valor_fechamento_calculado"));
    r["diferenca"] = dinheiro_ou_nulo(caixa.decimal_ou_nulo("diferenca"));
    r["tratamento_diferenca"] = caixa.texto("tratamento_diferenca");
  }
  return r;
}

// Reads the setting from the company with the lowest id. With no company registered the answer is
// false and the closing is not blind.
bool fechamento_cego(Sessao& s) {
  std::optional<Registro> e = s.consulta("empresas").ordenar("id").primeiro();
  return e && e->booleano("fechamento_cego");
}

// Closes the session in a fixed order: validate, compute the expected cash, demand a treatment for
// any difference, and only then write. Since every refusal comes before commit, a failed attempt
// leaves the session open and unchanged.
Json fechar(Sessao& s, int64_t caixa_id, std::string_view valor_informado,
            std::string_view tratamento, std::string_view observacao) {
  return em_escrita(s, [&] {
    Registro c = exigir_aberta(s, caixa_id);
    if (std::find(std::begin(TRATAMENTOS), std::end(TRATAMENTOS), tratamento) == std::end(TRATAMENTOS))
      throw CaixaInvalidoError("Tratamento de diferença desconhecido: " + std::string(tratamento));
    const Decimal contado = ler_valor(valor_informado, "Valor contado");
    if (contado.sinal() < 0) throw CaixaInvalidoError("O valor contado não pode ser negativo.");
    const Decimal esperado = saldo_dinheiro(s, c).quantizar(2);
    // Positive means surplus, negative means shortage. With 70.00 expected and 68.00 counted the
    // difference is -2.00, which "Nenhum" does not accept and "DescontarOperador" does.
    const Decimal diferenca = (contado - esperado).quantizar(2);
    if (!diferenca.zero() && tratamento == "Nenhum") {
      // No fechamento cego o operador conta sem ver o esperado; dizer a diferença aqui o
      // revelaria (esperado = contado - diferença) antes de ele decidir o tratamento.
      if (fechamento_cego(s))
        throw CaixaInvalidoError(
            "Há diferença no valor contado — escolha como tratá-la antes de fechar.");
      throw CaixaInvalidoError("Há diferença de " + diferenca.texto() +
                               " — escolha como tratá-la antes de fechar.");
    }
    c.definir("valor_fechamento_informado", contado);
    c.definir("valor_fechamento_calculado", esperado);
    c.definir("diferenca", diferenca);
    c.definir("tratamento_diferenca", std::string(tratamento));
    c.definir("data_fechamento", agora_utc());
    c.definir("status", "Fechada");
    auto nota = aparado_ou_nulo(observacao);
    // A blank note is written as an explicit null, not as empty text.
    c.definir("observacao", nota ? Valor(*nota) : Valor(Nulo{}));
    // Keeps the count in the session's history. Its type has effect 0, so saldo_dinheiro gives the
    // same result before and after the closing.
    novo_movimento(s, c, "Fechamento", contado, "Conferência de fechamento");
    // The audit entry is added before the commit so that it goes in together with the closing. It
    // stores the size of the difference without sign; the direction survives in the words "sobra"
    // and "falta".
    if (!diferenca.zero()) {
      sistema::acrescentar_auditoria(
          s, {.acao = "DiferencaCaixaTratada",
              .descricao = "Caixa " + std::to_string(c.id()) + ": " +
                           (diferenca.sinal() > 0 ? "sobra" : "falta") + " de " +
                           diferenca.abs().texto() + " tratada como " + std::string(tratamento),
              .usuario_nome = c.texto_ou_nulo("operador_nome"),
              .terminal_id = c.inteiro_ou_nulo("terminal_id"),
              .documento = std::to_string(c.id()),
              .valor = diferenca.abs()});
    }
    s.commit();
    // Once the session is closed the expected value no longer needs hiding, so the summary is
    // complete even under blind closing. It reads the status already changed above and therefore
    // includes the closing fields.
    return resumo(s, c, false);
  });
}

Json historico(Sessao& s, int64_t limite) { return historico_com_totais(s, limite)["sessoes"]; }

Json historico_com_totais(Sessao& s, int64_t limite) {
  if (limite <= 0) limite = LIMITE_HISTORICO;
  std::vector<Registro> sessoes = s.consulta("caixa_sessoes").ordenar("id", true).limite(limite).todos();
  // Terminal identifiers are fetched once for the whole list instead of once per row.
  const auto idents = sistema::identificadores_terminais(s, sessoes);
  Json r = Json::array();
  int64_t abertas = 0, com_diferenca = 0;
  Decimal diferenca_total;
  // Differences are saved in cents, so the smallest real one, 0.01, is well above this threshold.
  const Decimal desprezivel = Decimal::de_texto("0.001");
  for (const Registro& c : sessoes) {
    auto t = c.inteiro_ou_nulo("terminal_id");
    auto diferenca = c.decimal_ou_nulo("diferenca");
    if (c.texto("status") == "Aberta") ++abertas;
    if (diferenca && diferenca->abs() > desprezivel) {
      ++com_diferenca;
      // The sum keeps the signs: a surplus of 5.00 and a shortage of 5.00 give a total of 0.00
      // with com_diferenca at 2. The totals cover the sessions fetched under the limit, not the
      // whole table.
      diferenca_total += *diferenca;
    }
    // A session without a terminal, or whose terminal has no identifier in the map, shows a dash.
    // Testing t first is required, because it is dereferenced right after.
    r.push_back({{"id", c.id()},
                 {"terminal", t && idents.count(*t) ? Json(idents.at(*t)) : Json(TRACO)},
                 {"operador", c.texto_ou_nulo("operador_nome").value_or(TRACO)},
                 {"data_abertura", instante_json(c.instante("data_abertura"))},
                 {"data_fechamento", instante_json(c.instante("data_fechamento"))},
                 {"valor_abertura", dinheiro(c.decimal("valor_abertura"))},
                 {"valor_informado", dinheiro_ou_nulo(c.decimal_ou_nulo("valor_fechamento_informado"))},
                 {"diferenca", dinheiro_ou_nulo(diferenca)},
                 {"tratamento_diferenca", c.texto("tratamento_diferenca")},
                 {"status", c.texto("status")}});
  }
  return {{"sessoes", r}, {"abertas", abertas}, {"com_diferenca", com_diferenca},
          {"diferenca_total", dinheiro(diferenca_total)}};
}

}  // namespace quelta::caixa
