#include "core/boleto/conferencia.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>

#include "core/boleto/bancos.hpp"
#include "core/boleto/nucleo.hpp"

namespace quelta::boleto {

namespace {

// O fator recomeça em 1000 depois de 9999: cada ciclo tem 9000 dias.
constexpr int CICLO_FATOR = 9000;

// O fator nomeia a data BASE_FATOR + fator no primeiro ciclo e, a partir de 1000, as datas
// 9000, 18000 ... dias depois. Vale a mais próxima de hoje (empate: a anterior). Abaixo de 1000
// só o primeiro ciclo existe, porque a volta recomeça em 1000.
Data vencimento_do_fator(int fator, const Data& hoje) {
  Data melhor = BASE_FATOR.mais_dias(fator);
  if (fator < 1000) return melhor;
  const int64_t alvo = hoje.dias_desde_1970();
  for (Data d = melhor.mais_dias(CICLO_FATOR);; d = d.mais_dias(CICLO_FATOR)) {
    if (std::llabs(d.dias_desde_1970() - alvo) >= std::llabs(melhor.dias_desde_1970() - alvo))
      break;
    melhor = d;
  }
  return melhor;
}

// Campos 1 a 3 da linha digitável: onde começam os dígitos, quantos são, e onde fica o DV.
struct CampoLinha {
  int inicio;
  int tamanho;
};
constexpr CampoLinha CAMPOS_LINHA[3] = {{0, 9}, {10, 10}, {21, 10}};

}  // namespace

namespace conferencia {

std::string codigo_de_barras(std::string_view entrada) {
  const std::string d = apenas_digitos(entrada);
  if (d.size() == 44) return d;
  if (d.size() == 47) {
    // Linha: banco e moeda (1-4), DV geral (33), fator e valor (34-47), e o campo livre em
    // três pedaços sem os DVs de campo (5-9, 11-20, 22-31).
    return d.substr(0, 4) + d.substr(32, 1) + d.substr(33, 14) + d.substr(4, 5) +
           d.substr(10, 10) + d.substr(21, 10);
  }
  throw ConferenciaError("São 44 dígitos (código de barras) ou 47 (linha digitável); vieram " +
                         std::to_string(d.size()) + ".");
}

Conferencia conferir(std::string_view entrada, const Data& hoje) {
  Conferencia c;
  c.codigo_barras = codigo_de_barras(entrada);
  const std::string& b = c.codigo_barras;

  const std::string d = apenas_digitos(entrada);
  if (d.size() == 47)
    for (int k = 0; k < 3; ++k) {
      const CampoLinha& campo = CAMPOS_LINHA[k];
      const int dv = modulo10(std::string_view(d).substr(campo.inicio, campo.tamanho));
      if (d[campo.inicio + campo.tamanho] - '0' != dv) c.campos_dv_errado.push_back(k + 1);
    }

  c.banco_codigo = b.substr(0, 3);
  c.dv_confere = boleto::conferir(b);
  c.fator = b.substr(5, 4);
  const int fator = std::stoi(c.fator);
  // Fator 0000: boleto sem vencimento (não é 07/10/1997).
  if (fator != 0) c.vencimento = vencimento_do_fator(fator, hoje);
  c.valor = Decimal::de_coeficiente(std::stoll(b.substr(9, 10)), 2);
  c.campo_livre = b.substr(19, 25);
  c.linha_digitavel = linha_digitavel(b);

  if (const Banco* banco = banco_por_codigo(c.banco_codigo)) {
    c.implementado = true;
    c.banco_nome = banco->nome;
    c.procedencia = banco->procedencia;
    c.conferido_com_boleto_real = banco->conferido_com_boleto_real;
    for (const Leitura& l : banco->leituras) {
      LeituraConferida lc{std::string(l.titulo), {}};
      size_t pos = 0;
      for (const ParteLeitura& p : l.partes) {
        lc.partes.push_back({std::string(p.campo), c.campo_livre.substr(pos, p.largura)});
        pos += static_cast<size_t>(p.largura);
      }
      c.leituras.push_back(std::move(lc));
    }
  }
  return c;
}

Json para_json(const Conferencia& c) {
  Json leituras = Json::array();
  for (const auto& l : c.leituras) {
    Json partes = Json::array();
    for (const auto& p : l.partes) partes.push_back({{"campo", p.campo}, {"valor", p.valor}});
    leituras.push_back({{"titulo", l.titulo}, {"partes", std::move(partes)}});
  }
  return Json{{"codigo_barras", c.codigo_barras},
              {"banco_codigo", c.banco_codigo},
              {"banco_nome", c.banco_nome},
              {"implementado", c.implementado},
              {"dv_confere", c.dv_confere},
              {"campos_dv_errado", c.campos_dv_errado},
              {"fator", c.fator},
              {"vencimento", c.vencimento ? c.vencimento->br() : std::string()},
              {"valor", c.valor.para_double()},
              {"campo_livre", c.campo_livre},
              {"leituras", std::move(leituras)},
              {"linha_digitavel", c.linha_digitavel},
              {"procedencia", c.procedencia},
              {"conferido_com_boleto_real", c.conferido_com_boleto_real}};
}

Json conferir_boleto(std::string_view numero) { return para_json(conferir(numero)); }

}  // namespace conferencia

}  // namespace quelta::boleto
