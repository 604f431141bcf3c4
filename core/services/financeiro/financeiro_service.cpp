// Títulos, parcelas e baixas: geração das parcelas, baixa, estorno, renegociação, listagem e a
// derivação dos status. As consultas de conciliação, saldos, fluxo e encargos estão em
// financeiro_consultas.cpp.
//
// Somas de dinheiro feitas no banco são somas de centavos inteiros (detail::em_centavos): os
// números gravados são lidos pelo SQLite como reais, e 0.70 + 0.10 somados assim não chegam a
// 0.80; comparar o saldo com a soma exata é o que deixa 0.70 + 0.10 quitar uma parcela de 0.80.
#include "core/services/financeiro/financeiro_service.hpp"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "core/comum/texto.hpp"
#include "core/database/sessao.hpp"
#include "core/services/financeiro/leitura.hpp"

namespace quelta::financeiro_service {

// liquidar accepts a payment form only if it equals one of these strings exactly, case and all.
// The defaults used here, "Dinheiro" for a baixa or a new title and "Boleto" for a renegotiation,
// must stay in the list, or a request that leaves the form out would start to be refused.
const std::vector<std::string> FORMAS_PAGAMENTO = {"Dinheiro", "Pix",          "Boleto",
                                                   "Transferencia", "Cartao Credito", "Cartao Debito",
                                                   "Cheque",   "Crediario",    "Outros"};

namespace ds = documento_service;
using detail::dec;
using detail::liquidado;
using detail::q;
using detail::recusar;

namespace {

// The refusal text in gerar_parcelas spells out 360, so both must change together.
constexpr int64_t MAX_PARCELAS = 360;
// One day in microseconds. With gerar_parcelas' limits the largest offset is 3660 × 359 days,
// about 1.1e17 microseconds, which fits in int64_t.
constexpr int64_t MICROS_DIA = 86'400'000'000LL;
const Decimal ZERO = Decimal::de_coeficiente(0, 2);

// Lowers ASCII letters only. The bytes of accented UTF-8 characters fall outside A–Z and pass
// through intact, which is enough for the status words put into refusal messages.
std::string minusculo(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The day is taken in UTC, the same clock listar_parcelas uses to count days overdue.
Instante hoje() { return Instante::de_data(Data::hoje_utc()); }

// Inteiro vindo da página: número inteiro (ou com fração zero) ou texto de dígitos; vazio é nada.
std::optional<int64_t> inteiro(const Json& v, const std::string& invalido) {
  // Null and blank text both give nullopt, so each caller picks its own default: 1 parcela, 30
  // days, or no account.
  if (v.is_null()) return std::nullopt;
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) {
    const double x = v.get<double>();
    // 3.0 is accepted as 3, while 3.5 fails the round trip and falls through to the refusal.
    if (x == static_cast<double>(static_cast<int64_t>(x))) return static_cast<int64_t>(x);
  }
  if (v.is_string()) {
    const std::string t = texto::aparar(v.get<std::string>());
    if (t.empty()) return std::nullopt;
    const size_t ini = t[0] == '-' ? 1 : 0;
    // At least one digit is required after the optional minus, and the limit of nine digits keeps
    // std::stoll away from overflow. " 12 " gives 12 and "-5" gives -5, leaving the range check to
    // the caller; "-", "+3" and "1.5" are refused.
    const bool digitos = t.size() > ini && t.size() - ini <= 9 &&
                         std::all_of(t.begin() + static_cast<std::ptrdiff_t>(ini), t.end(),
                                     [](char c) { return c >= '0' && c <= '9'; });
    if (digitos) return std::stoll(t);
  }
  recusar(invalido);
}

// Anything that is not text, or is blank once trimmed, yields the default; other text comes back
// trimmed. The result is Json, so callers that need a std::string call get on it.
Json texto_ou(const Json& v, const char* padrao) {
  if (v.is_string() && !texto::aparar(v.get<std::string>()).empty()) return texto::aparar(v.get<std::string>());
  return padrao;
}

// The value is rounded by q before the baixas are taken off. The sum is read afresh on each call,
// so the answer holds only while no other baixa can come in; the writing methods call this after
// iniciar_escrita.
Decimal saldo(Sessao& s, const Registro& parcela) { return q(parcela.decimal("valor")) - liquidado(s, parcela.id()); }

// Corpo de escrita: a falha desfaz o que começou.
template <class F>
auto escrevendo(Sessao& s, F&& corpo) {
  // The body opens the transaction and sees to its commit; this wrapper only handles failure. Any
  // exception, including a refusal from recusar, rolls back and then goes on to the caller
  // unchanged.
  try {
    return corpo();
  } catch (...) {
    s.rollback();
    throw;
  }
}

// Grava o título pela entrada dada (a de "titulos" ou uma cópia com gancho a mais); a recusa do
// motor chega como recusa do financeiro, com o mesmo texto.
DocumentoCompleto salvar_parcelado(Sessao& s, const ds::Documento& entrada, const Json& dados) {
  // The calls to value() below throw nlohmann's own type error on anything but an object, so other
  // input is refused here with a readable message.
  if (!dados.is_object()) recusar("Dados inválidos para o título.");
  // The contains test is required because operator[] on a const object must not be used with a
  // missing key. The conditional yields a temporary, whose life is extended by the reference it
  // binds to.
  const Json& intervalo = dados.contains("intervalo_dias") ? dados["intervalo_dias"] : Json();
  // Null, blank text, the number 0 and "0" all count as not filled in and become 30 days below.
  // gerar_parcelas itself takes a 0 it is given literally and puts every parcela on the same date.
  const bool intervalo_vazio = intervalo.is_null() || (intervalo.is_string() && texto::aparar(intervalo.get<std::string>()).empty()) ||
                               (intervalo.is_number() && intervalo.get<double>() == 0) ||
                               (intervalo.is_string() && texto::aparar(intervalo.get<std::string>()) == "0");
  const Json primeiro = dados.contains("primeiro_vencimento") && !dados["primeiro_vencimento"].is_null()
                            ? dados["primeiro_vencimento"] : Json(Data::hoje_utc().iso());
  Json itens = gerar_parcelas(dados.value("valor_total", Json()), dados.value("quantidade_parcelas", Json()), primeiro,
                              intervalo_vazio ? Json(30) : intervalo,
                              texto_ou(dados.value("forma_pagamento", Json()), "Dinheiro").get<std::string>());
  Json doc = Json::object();
  // The keys used to build the parcelas are consumed here and not passed on to the document
  // engine; all others go through as given.
  for (auto it = dados.begin(); it != dados.end(); ++it) {
    const std::string& k = it.key();
    if (k == "valor_total" || k == "quantidade_parcelas" || k == "primeiro_vencimento" || k == "intervalo_dias" ||
        k == "forma_pagamento")
      continue;
    doc[k] = it.value();
  }
  // Set after the copy, so an "itens" sent by the caller is replaced by the generated parcelas.
  doc["itens"] = std::move(itens);
  try {
    return ds::salvar(s, entrada, doc);
  } catch (const DocumentoInvalidoError& e) {
    // Only the engine's refusal is translated, so callers have one error type to catch for bad
    // input. Other exceptions pass through untouched.
    throw FinanceiroInvalidoError(e.what());
  }
}

// Feeds status_titulo with the status of each parcela of the title, cancelled ones included, since
// that method does the filtering.
std::vector<std::string> status_das_parcelas(Sessao& s, int64_t titulo_id) {
  std::vector<std::string> r;
  for (const Registro& p : s.consulta("parcelas_financeiras").onde("titulo_id", "=", titulo_id).colunas({"status"}).todos())
    r.push_back(p.texto("status"));
  return r;
}

}  // namespace

namespace detail {

// Apart from "Cancelado", the current status has no influence, so a "Quitado" title can reopen
// after an estorno. Paga + Renegociada gives "Quitado"; Paga + Aberta gives "PagoParcial";
// Renegociada + Aberta gives "Aberto", because renegotiating is not paying. With no parcelas, or
// only cancelled ones, the result is "Aberto" and not "Quitado".
std::string status_titulo(const std::string& atual, const std::vector<std::string>& status_parcelas) {
  if (atual == "Cancelado") return atual;
  bool algum = false, todos_fechados = true, algum_pago = false;
  for (const std::string& st : status_parcelas) {
    if (st == "Cancelada") continue;
    algum = true;
    if (st != "Paga" && st != "Renegociada") todos_fechados = false;
    if (st == "Paga" || st == "Parcial") algum_pago = true;
  }
  if (algum && todos_fechados) return "Quitado";
  return algum_pago ? "PagoParcial" : "Aberto";
}

void atualizar_status(Sessao& s, Registro& parcela) {
  // The baixa just created or deleted must reach the database before liquidado adds up the rows,
  // or the status would be derived from the old sum. Nothing is committed here; that stays with
  // the caller.
  s.flush();
  const std::string atual = parcela.texto("status");
  // Renegociada e Cancelada são finais: a baixa não as desfaz (a renegociada tem o saldo vivo em
  // outro título; derivar de novo contaria a dívida duas vezes).
  if (atual != "Renegociada" && atual != "Cancelada") {
    const Decimal soma = liquidado(s, parcela.id());
    const Decimal resto = q(parcela.decimal("valor")) - soma;
    // The balance is tested first, so a full payment is "Paga" and not "Parcial". For a parcela of
    // 100.00, baixas of 40.00 give "Parcial", 100.00 gives "Paga" and none gives "Aberta", which
    // is how an estorno takes the status back.
    parcela.definir("status", resto.sinal() <= 0 ? "Paga" : soma.sinal() > 0 ? "Parcial" : "Aberta");
  }
  // The title is updated even when the parcela kept a final status. A cancelled title is left
  // alone.
  auto titulo = s.obter("titulos_financeiros", parcela.inteiro("titulo_id"));
  if (!titulo || titulo->texto("status") == "Cancelado") return;
  titulo->definir("status", Valor(status_titulo(titulo->texto("status"), status_das_parcelas(s, titulo->id()))));
}

}  // namespace detail

Json gerar_parcelas(const Json& valor_total, const Json& quantidade, const Json& primeiro_vencimento,
                    const Json& intervalo_dias, const std::string& forma_pagamento) {
  const Decimal total = q(dec(valor_total, "Valor total"));
  if (total.sinal() <= 0) recusar("O valor total deve ser maior que zero.");
  // No quantity means a single parcela.
  const int64_t n = inteiro(quantidade, "Número de parcelas inválido.").value_or(1);
  if (n < 1 || n > MAX_PARCELAS) recusar("Número de parcelas deve estar entre 1 e 360.");
  const Instante primeiro = detail::data(primeiro_vencimento, "Primeiro vencimento", hoje());
  const int64_t intervalo = inteiro(intervalo_dias, "Intervalo entre parcelas inválido.").value_or(30);
  if (intervalo < 0) recusar("O intervalo entre parcelas não pode ser negativo.");
  if (intervalo > 3660) recusar("Intervalo entre parcelas inválido.");
  // The last parcela absorbs the rounding, so the sum always equals the total. 100.00 in 3 gives
  // 33.33, 33.33 and 33.34; 200.00 in 3 gives 66.67, 66.67 and 66.66. HALF_UP can also overshoot:
  // 0.05 in 10 rounds to 0.01 each, leaving 0.05 − 0.09 = −0.04 for the last, which is refused
  // below.
  const Decimal regular = total.dividir(Decimal::de_inteiro(n), 2, Arredondamento::HALF_UP);
  const Decimal ultima = total - regular * Decimal::de_inteiro(n - 1);
  // Parcela zerada ou negativa não é parcela: em vez de sumir com ela (e mudar o número de
  // parcelas e a data em que o dinheiro cai), a divisão é recusada.
  if (regular.sinal() <= 0 || ultima.sinal() <= 0)
    recusar("O valor total não comporta " + std::to_string(n) + " parcelas.");
  Json linhas = Json::array();
  for (int64_t k = 1; k <= n; ++k) {
    // The first parcela falls on the first due date itself. The step is a fixed number of days and
    // not a calendar month: 2025-01-31 plus 30 days is 2025-03-02.
    const Instante venc = primeiro.mais_micros(intervalo * (k - 1) * MICROS_DIA);
    // The value travels as decimal text, so it does not pass through a double on its way to the
    // engine.
    linhas.push_back(Json{{"numero", k},
                          {"data_vencimento", venc.iso()},
                          {"valor", q(k == n ? ultima : regular).texto()},
                          {"forma_pagamento", forma_pagamento}});
  }
  return linhas;
}

// Uses the registered "titulos" entry as it is; renegociar goes through the same helper with a
// copy that carries an extra step.
DocumentoCompleto criar_titulo_parcelado(Sessao& s, const Json& dados) {
  return salvar_parcelado(s, ds::obter_documento("titulos"), dados);
}

// All checks come before the new row is created, and the row and both derived statuses are
// committed together. A parcela of 100.00 that already has 40.00 paid takes at most 60.00 more:
// exactly 60.00 makes it "Paga", and 60.01 is refused.
Registro liquidar(Sessao& s, int64_t parcela_id, const Json& dados_) {
  const Json dados = dados_.is_object() ? dados_ : Json::object();
  auto campo = [&](const char* k) -> const Json& {
    // A static null gives absent keys something that outlives the call, since the lambda returns a
    // reference.
    static const Json nada;
    return dados.contains(k) ? dados[k] : nada;
  };
  return escrevendo(s, [&] {
    // O saldo é lido dentro da escrita: outra estação baixando a mesma parcela espera este
    // commit e depois vê o saldo já reduzido.
    s.iniciar_escrita();
    // Order matters: take the write lock, drop what the session had loaded, then read. Records
    // kept from before the lock could still show the state prior to another station's baixa.
    s.limpar();
    auto parcela = parcela_id > 0 ? s.obter("parcelas_financeiras", parcela_id) : std::nullopt;
    if (!parcela) recusar("Parcela não encontrada.");
    const std::string st = parcela->texto("status");
    // Both statuses are final in atualizar_status, so a baixa on such a parcela would be stored
    // without its status ever reflecting it.
    if (st == "Cancelada" || st == "Renegociada") recusar("Parcela " + minusculo(st) + " não pode ser baixada.");
    const Decimal resto = saldo(s, *parcela);
    if (resto.sinal() <= 0) recusar("Parcela já está quitada.");
    const Decimal principal = q(dec(campo("valor_principal"), "Valor"));
    if (principal.sinal() <= 0) recusar("O valor da baixa deve ser maior que zero.");
    if (principal > resto)
      recusar("Valor maior que o saldo da parcela (" + resto.texto() + "). Use o saldo ou menos.");
    // Interest, fine and discount are stored beside the principal and are not part of the
    // comparison with the balance. listar_parcelas likewise takes only valor_principal off the
    // value of the parcela.
    const Decimal juros = detail::dec_nao_negativo(campo("juros"), "Juros");
    const Decimal multa = detail::dec_nao_negativo(campo("multa"), "Multa");
    const Decimal desconto = detail::dec_nao_negativo(campo("desconto"), "Desconto");
    // Keeps the amount actually received from going below zero. With principal 50.00, juros 2.00
    // and multa 1.00, a discount of up to 53.00 is accepted.
    if (desconto > principal + juros + multa) recusar("Desconto maior que o valor da baixa.");
    const Instante pagamento = detail::data(campo("data_pagamento"), "Data do pagamento", hoje());
    const std::string forma = texto_ou(campo("forma_pagamento"), "Dinheiro").get<std::string>();
    if (std::find(FORMAS_PAGAMENTO.begin(), FORMAS_PAGAMENTO.end(), forma) == FORMAS_PAGAMENTO.end())
      recusar("Forma de pagamento desconhecida: " + forma + ".");
    const std::optional<int64_t> conta = inteiro(campo("conta_caixa_id"), "Conta de caixa inválida.");
    // Zero means no account, just like an absent field. The same test guards the assignment
    // further down, so the column is then left unset.
    if (conta && *conta != 0 && !s.obter("contas_caixa", *conta)) recusar("Conta de caixa não encontrada.");
    const std::string obs = campo("observacoes").is_string() ? texto::aparar(campo("observacoes").get<std::string>()) : "";

    Registro l = s.novo("liquidacoes_parcela");
    l.definir("parcela_id", parcela_id);
    l.definir("data_pagamento", Valor(pagamento));
    l.definir("valor_principal", principal);
    l.definir("juros", juros);
    l.definir("multa", multa);
    l.definir("desconto", desconto);
    l.definir("forma_pagamento", Valor(forma));
    if (conta && *conta != 0) l.definir("conta_caixa_id", *conta);
    if (!obs.empty()) l.definir("observacoes", Valor(texto::cortar(obs, 500)));
    // Must follow the filling in of the row, because this call flushes it and adds it to the sum,
    // and must precede the commit, so that no other process sees the baixa with the old status.
    detail::atualizar_status(s, *parcela);
    s.commit();
    s.limpar();
    // Read again after the session is cleared, so the caller gets the parcela as it was committed.
    return *s.obter("parcelas_financeiras", parcela_id);
  });
}

Registro estornar_liquidacao(Sessao& s, int64_t liquidacao_id) {
  return escrevendo(s, [&] {
    s.iniciar_escrita();
    s.limpar();
    auto l = liquidacao_id > 0 ? s.obter("liquidacoes_parcela", liquidacao_id) : std::nullopt;
    if (!l) recusar("Baixa não encontrada.");
    // A reconciled baixa has been matched to the bank statement, so conciliar has to unmark it
    // first.
    if (l->booleano("conciliado")) recusar("Baixa conciliada não pode ser estornada — desfaça a conciliação antes.");
    auto parcela = s.obter("parcelas_financeiras", l->inteiro("parcela_id"));
    if (!parcela) recusar("Parcela não encontrada.");
    // O saldo da parcela renegociada já vive no título novo: devolver a baixa aqui faria a mesma
    // dívida ser cobrada duas vezes.
    if (parcela->texto("status") == "Renegociada")
      recusar("Baixa de parcela renegociada não pode ser estornada: o saldo dela já está no título da renegociação.");
    // The deletion comes before atualizar_status, whose flush takes the row out of the sum.
    s.excluir(*l);
    detail::atualizar_status(s, *parcela);
    s.commit();
    s.limpar();
    return *s.obter("parcelas_financeiras", parcela->id());
  });
}

DocumentoCompleto renegociar(Sessao& s, const std::vector<int64_t>& parcela_ids, const Json& dados_) {
  const Json dados = dados_.is_object() ? dados_ : Json::object();
  if (parcela_ids.empty()) recusar("Selecione ao menos uma parcela.");
  // The same id sent twice must not count its balance twice. The set also makes the size
  // comparison below exact: fewer rows than distinct ids means that some parcela does not exist.
  const std::set<int64_t> distintos(parcela_ids.begin(), parcela_ids.end());
  return escrevendo(s, [&]() -> DocumentoCompleto {
    // Ler as parcelas, gravar o título novo e marcar as antigas acontecem numa só transação: ou
    // tudo fica, ou nada (nunca um título novo com as parcelas antigas ainda em aberto).
    s.iniciar_escrita();
    s.limpar();
    std::vector<Valor> ids(distintos.begin(), distintos.end());
    // The order by id makes the choice of the source title repeatable: it is the title of the
    // chosen parcela with the lowest id.
    std::vector<Registro> parcelas = s.consulta("parcelas_financeiras").onde_em("id", ids).ordenar("id").todos();
    if (parcelas.size() < distintos.size()) recusar("Alguma parcela não foi encontrada.");
    Decimal total = ZERO;
    std::set<std::string> tipos;
    std::vector<Registro> titulos;
    for (const Registro& p : parcelas) {
      const std::string st = p.texto("status");
      // "Aberta" and "Parcial" get through; for a partly paid parcela only the remaining balance
      // is carried over.
      if (st == "Paga" || st == "Cancelada" || st == "Renegociada")
        recusar("Parcela " + std::to_string(p.inteiro("numero")) + " está " + minusculo(st) +
                " e não pode ser renegociada.");
      auto t = s.obter("titulos_financeiros", p.inteiro("titulo_id"));
      if (!t) recusar("Alguma parcela não foi encontrada.");
      total = total + saldo(s, p);
      tipos.insert(t->texto("tipo"));
      // Parcelas of the same title add it just once, so the hook below handles each source title a
      // single time.
      if (std::find(titulos.begin(), titulos.end(), *t) == titulos.end()) titulos.push_back(*t);
    }
    if (tipos.size() > 1) recusar("Não é possível renegociar contas a pagar e a receber juntas.");
    if (total.sinal() <= 0) recusar("As parcelas selecionadas não têm saldo em aberto.");
    // When several titles are involved, this one supplies the person, the account plan and the
    // default description of the new title.
    const Registro& origem = titulos.front();
    const Decimal acrescimo = q(dec(dados.value("acrescimo", Json()), "Acréscimo"));
    std::string descricao = dados.value("descricao", Json()).is_string() ? texto::aparar(dados["descricao"].get<std::string>()) : "";
    if (descricao.empty()) descricao = "Renegociação — " + origem.texto("descricao");
    // Balances of 60.00 and 40.00 with an acréscimo of 5.00 give a new title of 105.00, which
    // salvar_parcelado splits like any other. A missing first due date stays null here and becomes
    // today there.
    Json novo = {
        {"tipo", *tipos.begin()},
        {"descricao", texto::cortar(descricao, 200)},
        {"pessoa_id", valor_json(origem.valor("pessoa_id"))},
        {"plano_conta_id", valor_json(origem.valor("plano_conta_id"))},
        {"documento", dados.value("documento", Json())},
        {"observacoes", dados.value("observacoes", Json())},
        {"valor_total", (total + acrescimo).texto()},
        {"quantidade_parcelas", dados.value("quantidade_parcelas", Json(1))},
        {"primeiro_vencimento", dados.value("primeiro_vencimento", Json())},
        {"intervalo_dias", dados.value("intervalo_dias", Json(30))},
        {"forma_pagamento", texto_ou(dados.value("forma_pagamento", Json()), "Boleto")},
    };
    // A entrada de títulos com um passo a mais antes do commit do motor: as parcelas antigas
    // passam a apontar para o título novo e os títulos de origem são quitados quando nada mais
    // resta em aberto neles.
    ds::Documento entrada = ds::obter_documento("titulos");
    // The previous hook is moved into the capture as a copy before the member is overwritten, so
    // it still runs, and runs first. The two vectors are captured by reference, which holds
    // because salvar_parcelado is called before this scope ends.
    entrada.ao_salvar = [original = entrada.ao_salvar, &parcelas, &titulos](Sessao& ss, DocumentoCompleto& d) {
      if (original) original(ss, d);
      for (Registro& p : parcelas) {
        p.definir("status", "Renegociada");
        p.definir("titulo_renegociacao_id", d.cabecalho.id());
      }
      // The new parcela statuses must be written out before status_das_parcelas queries them, or
      // the source titles would still look open.
      ss.flush();
      for (Registro& t : titulos) {
        if (t.texto("status") == "Cancelado") continue;
        // Passing "Aberto" makes the answer depend on the parcelas alone. Only "Quitado" is acted
        // on: a title with Paga + Renegociada is closed, while one that still has an "Aberta"
        // parcela keeps the status it had.
        if (detail::status_titulo("Aberto", status_das_parcelas(ss, t.id())) == "Quitado") t.definir("status", "Quitado");
      }
    };
    // No commit follows because the engine makes it after the hook. If the engine or the hook
    // throws, escrevendo undoes the whole renegotiation.
    return salvar_parcelado(s, entrada, novo);
  });
}

// An absent tipo, date or person simply adds no filter. Parcelas of cancelled titles are left out
// in every situacao, "todas" included.
Json listar_parcelas(Sessao& s, const std::optional<std::string>& tipo, const std::string& situacao,
                     const std::optional<std::string>& inicio, const std::optional<std::string>& fim,
                     std::optional<int64_t> pessoa_id) {
  if (tipo && *tipo != "Pagar" && *tipo != "Receber") recusar("Tipo desconhecido: " + *tipo);
  if (situacao != "abertas" && situacao != "vencidas" && situacao != "liquidadas" && situacao != "todas")
    recusar("Situação desconhecida: " + situacao);
  const auto de = detail::dia_opcional(inicio, false);
  const auto ate = detail::dia_opcional(fim, true);
  // One instant serves both the SQL filter and the flag on each row, so the two cannot disagree
  // within a call.
  const Instante agora = agora_utc();
  const int64_t hoje_dias = Data::hoje_utc().dias_desde_1970();

  // The rows are read by position below, l[0] to l[11], so a change in the column order must be
  // repeated there. The LEFT JOIN keeps titles without a person, shown as "—".
  std::string sql =
      "SELECT p.id, p.titulo_id, t.tipo, t.descricao, t.documento, pe.nome_razao_social, p.numero, "
      "p.data_vencimento, " + detail::em_centavos("p.valor") + ", "
      "(SELECT COALESCE(SUM(" + detail::em_centavos("l.valor_principal") + "), 0) FROM liquidacoes_parcela l "
      "WHERE l.parcela_id = p.id), p.status, p.forma_pagamento "
      "FROM parcelas_financeiras p JOIN titulos_financeiros t ON t.id = p.titulo_id "
      "LEFT JOIN pessoas pe ON pe.id = t.pessoa_id WHERE t.status <> 'Cancelado'";
  std::vector<Valor> par;
  // Each condition and its value are added together, because the placeholders are bound in the
  // order in which they appear.
  if (tipo) { sql += " AND t.tipo = ?"; par.emplace_back(*tipo); }
  if (pessoa_id) { sql += " AND t.pessoa_id = ?"; par.emplace_back(*pessoa_id); }
  if (de) { sql += " AND p.data_vencimento >= ?"; par.emplace_back(de->armazenado()); }
  if (ate) { sql += " AND p.data_vencimento <= ?"; par.emplace_back(ate->armazenado()); }
  // "abertas" includes the overdue parcelas; "vencidas" is the same set narrowed by the due date
  // below.
  if (situacao == "abertas" || situacao == "vencidas") sql += " AND p.status IN ('Aberta', 'Parcial')";
  if (situacao == "liquidadas") sql += " AND p.status = 'Paga'";
  if (situacao == "vencidas") { sql += " AND p.data_vencimento < ?"; par.emplace_back(agora.armazenado()); }
  sql += " ORDER BY p.data_vencimento, p.id";
  auto r = s.consultar(sql, par);

  Json linhas = Json::array();
  Decimal valor_total = ZERO, saldo_total = ZERO, valor_vencido = ZERO;
  int64_t vencidas = 0;
  const std::string agora_gravado = agora.armazenado();
  // Null, empty or non-text columns all take the default.
  auto txt = [](const Valor& v, const char* padrao) {
    auto* t = std::get_if<std::string>(&v);
    return t && !t->empty() ? *t : std::string(padrao);
  };
  for (const auto& l : r.linhas) {
    const Decimal valor = detail::centavos(l[8]);
    const Decimal pago = detail::centavos(l[9]);
    const Decimal resto = valor - pago;
    const std::string st = txt(l[10], "");
    const std::string venc = txt(l[7], "");
    // Compares stored text with stored text, the same test the SQL makes for "vencidas". Paid,
    // renegotiated and cancelled parcelas are never overdue, however old.
    const bool vencida = (st == "Aberta" || st == "Parcial") && venc < agora_gravado;
    // Counts calendar days and not elapsed hours: due on 2025-03-10 and listed on 2025-03-13 gives
    // 3.
    const int64_t atraso = vencida ? hoje_dias - Data::de_iso(venc).dias_desde_1970() : 0;
    linhas.push_back(Json{{"id", std::get<int64_t>(l[0])},
                          {"titulo_id", std::get<int64_t>(l[1])},
                          {"tipo", txt(l[2], "")},
                          {"descricao", txt(l[3], "")},
                          {"documento", txt(l[4], "—")},
                          {"pessoa", txt(l[5], "—")},
                          {"numero", valor_json(l[6])},
                          {"data_vencimento", detail::iso_gravado(l[7])},
                          {"valor", detail::numero(valor)},
                          {"liquidado", detail::numero(pago)},
                          {"saldo", detail::numero(resto)},
                          {"status", st},
                          {"vencida", vencida},
                          {"dias_atraso", atraso},
                          {"forma_pagamento", txt(l[11], "")}});
    // The totals are kept as Decimal and converted only at the end, so they don't gather the
    // rounding of the converted row values.
    valor_total += valor;
    saldo_total += resto;
    if (vencida) {
      ++vencidas;
      valor_vencido += resto;
    }
  }
  // Taken before linhas is moved into the result, after which its size could no longer be relied
  // on.
  const auto total = static_cast<int64_t>(linhas.size());
  return Json{{"linhas", std::move(linhas)},
              {"total", total},
              {"valor_total", detail::numero(valor_total)},
              {"saldo_total", detail::numero(saldo_total)},
              {"vencidas", vencidas},
              {"valor_vencido", detail::numero(valor_vencido)}};
}

Json historico_parcela(Sessao& s, int64_t parcela_id) {
  auto parcela = parcela_id > 0 ? s.obter("parcelas_financeiras", parcela_id) : std::nullopt;
  if (!parcela) recusar("Parcela não encontrada.");
  Json liquidacoes = Json::array();
  // The id breaks ties between baixas of the same date, which keeps the order stable.
  for (const Registro& l : s.consulta("liquidacoes_parcela").onde("parcela_id", "=", parcela_id)
                               .ordenar("data_pagamento").ordenar("id").todos()) {
    // The dash stays both when the baixa has no account and when the account is no longer found.
    std::string conta = "—";
    if (auto c = l.inteiro_ou_nulo("conta_caixa_id"))
      if (auto r = s.obter("contas_caixa", *c)) conta = r->texto("nome");
    // What actually changed hands, unlike the principal that reduces the balance: 50.00 + 2.00 +
    // 1.00 − 3.00 gives 50.00.
    const Decimal pago = l.decimal("valor_principal") + l.decimal("juros") + l.decimal("multa") - l.decimal("desconto");
    liquidacoes.push_back(Json{{"id", l.id()},
                               {"data_pagamento", valor_json(l.valor("data_pagamento"))},
                               {"valor_principal", detail::numero(l.decimal("valor_principal"))},
                               {"juros", detail::numero(l.decimal("juros"))},
                               {"multa", detail::numero(l.decimal("multa"))},
                               {"desconto", detail::numero(l.decimal("desconto"))},
                               {"valor_pago", detail::numero(pago)},
                               {"forma_pagamento", l.texto("forma_pagamento")},
                               {"conta", conta},
                               {"conciliado", l.booleano("conciliado")}});
  }
  return Json{{"valor", detail::numero(parcela->decimal("valor"))},
              {"saldo", detail::numero(saldo(s, *parcela))},
              {"status", parcela->texto("status")},
              {"numero", parcela->inteiro("numero")},
              {"liquidacoes", std::move(liquidacoes)}};
}

}  // namespace quelta::financeiro_service
