// Apuração e fechamento do ICMS do mês (ver apuracao_icms.hpp).
#include "core/services/fiscal/apuracao_icms.hpp"

#include <nlohmann/json.hpp>
#include <optional>

#include "core/comum/data_hora.hpp"
#include "core/database/sessao.hpp"
#include "core/services/fiscal/ciap.hpp"
#include "core/services/fiscal/competencia.hpp"

namespace quelta::fiscal {

namespace {

using database::Registro;
using database::Sessao;

Decimal q(const Decimal& d) { return d.quantizar(2, Arredondamento::HALF_UP); }

// A linha gravada da competência; havendo mais de uma (gravada por outro programa), a fechada vale.
std::optional<Registro> guardada(Sessao& s, const Competencia& c, bool so_fechada) {
  auto consulta = s.consulta("apuracoes_icms").onde("ano", "=", int64_t{c.ano}).onde("mes", "=", int64_t{c.mes});
  if (so_fechada) consulta.onde("fechada", "=", true);
  return consulta.ordenar("fechada", true).ordenar("id").recarregar().primeiro();
}

struct Numeros {
  Competencia c;
  Decimal debitos, entradas, ciap, anterior, total_creditos, recolher, transportar;
  std::optional<Registro> linha;
};

Numeros calcular(Sessao& s, const Competencia& c) {
  Numeros n;
  n.c = c;
  n.debitos = somar_itens(s, c, Lado::Saida, {"valor_icms"}).front();
  n.entradas = somar_itens(s, c, Lado::Entrada, {"valor_icms"}).front();
  n.ciap = total_ciap(s, c);
  // Só um mês anterior fechado transporta saldo; sem ele, o mês começa do zero.
  const auto previa = guardada(s, c.anterior(), true);
  n.anterior = previa ? q(previa->decimal("saldo_credor_transportar")) : Decimal::de_coeficiente(0, 2);
  n.total_creditos = n.entradas + n.ciap + n.anterior;
  const Decimal diferenca = n.debitos - n.total_creditos;
  const Decimal zero = Decimal::de_coeficiente(0, 2);
  n.recolher = diferenca.sinal() > 0 ? diferenca : zero;
  n.transportar = diferenca.sinal() < 0 ? -diferenca : zero;
  n.linha = guardada(s, c, false);
  return n;
}

Json resposta(const Numeros& n) {
  Json r = {{"competencia", n.c.texto()},
            {"ano", n.c.ano},
            {"mes", n.c.mes},
            {"total_debitos", dinheiro_json(n.debitos)},
            {"creditos_entradas", dinheiro_json(n.entradas)},
            {"credito_ciap", dinheiro_json(n.ciap)},
            {"saldo_credor_anterior", dinheiro_json(n.anterior)},
            {"total_creditos", dinheiro_json(n.total_creditos)},
            {"icms_a_recolher", dinheiro_json(n.recolher)},
            {"saldo_credor_transportar", dinheiro_json(n.transportar)},
            {"fechada", n.linha ? n.linha->booleano("fechada") : false}};
  if (n.linha && !n.linha->nulo("data_fechamento")) r["data_fechamento"] = valor_json(n.linha->valor("data_fechamento"));
  return r;
}

}  // namespace

Json apuracao_icms(Sessao& s, int64_t ano, int64_t mes) { return resposta(calcular(s, competencia(ano, mes))); }

Json fechar_apuracao_icms(Sessao& s, int64_t ano, int64_t mes) {
  const Competencia c = competencia(ano, mes);
  // O mês só fecha depois de acabar (no calendário UTC da competência): fechado antes, as notas
  // que ainda entrassem nele ficariam fora do saldo gravado, que o mês seguinte transporta.
  const Data hoje = Data::hoje_utc();
  if (c.meses() >= int64_t{hoje.ano()} * 12 + hoje.mes())
    throw SistemaInvalidoError("A apuração de " + c.texto() + " só pode ser fechada depois do fim do mês.");
  // Conferir e gravar na mesma transação de escrita: outra estação que feche o mesmo mês espera
  // a trava e, ao entrar, já vê o mês fechado.
  s.iniciar_escrita();
  try {
    Numeros n = calcular(s, c);
    if (n.linha && n.linha->booleano("fechada"))
      throw SistemaInvalidoError("A apuração de " + c.texto() + " já está fechada.");
    // Um mês seguinte já fechado leu o saldo deste como zero; fechar este agora mudaria o saldo
    // que aquele transportou sem mudar o que ficou gravado nele.
    auto depois = s.consulta("apuracoes_icms").onde("fechada", "=", true).onde_sql("(ano * 12 + mes) > ?", {Valor(c.meses())})
                      .ordenar("ano").ordenar("mes").primeiro();
    if (depois) {
      const Competencia d{static_cast<int>(depois->inteiro("ano")), static_cast<int>(depois->inteiro("mes"))};
      throw SistemaInvalidoError("A apuração de " + d.texto() + " já está fechada; feche os meses em ordem.");
    }
    Registro r = n.linha ? *n.linha : s.novo("apuracoes_icms");
    r.definir("ano", int64_t{c.ano});
    r.definir("mes", int64_t{c.mes});
    r.definir("total_debitos", q(n.debitos));
    r.definir("total_creditos", q(n.total_creditos));
    r.definir("saldo_credor_anterior", q(n.anterior));
    r.definir("icms_a_recolher", q(n.recolher));
    r.definir("saldo_credor_transportar", q(n.transportar));
    r.definir("data_fechamento", agora_utc());
    r.definir("fechada", true);
    s.commit();
  } catch (...) {
    s.rollback();
    throw;
  }
  return apuracao_icms(s, ano, mes);
}

}  // namespace quelta::fiscal
