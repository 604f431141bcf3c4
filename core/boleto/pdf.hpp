// Boleto em PDF: uma página A4 por boleto, com o Recibo do Pagador, a linha de corte, a Ficha de
// Compensação no leiaute FEBRABAN, as barras Intercalado 2 de 5 desenhadas como retângulos (escala
// exata em qualquer impressora) e, havendo payload Pix, o QR Code no quadro de instruções.
//
//   DadosBoleto d{.banco_codigo = "341", .banco_nome = "Itaú", .linha_digitavel = linha,
//                 .codigo_barras = barras, .vencimento = Data(2025, 3, 10), ...};
//   std::string pdf = gerar(d);
//
// Só lê o valor que recebe (nada de registros ou banco de dados); qualquer thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/boleto/erros.hpp"
#include "core/comum/data_hora.hpp"
#include "core/comum/decimal.hpp"

namespace quelta::boleto {

// O boleto não pode ser desenhado (lote vazio, código de barras impossível).
class LayoutError : public BoletoError {
 public:
  using BoletoError::BoletoError;
};

using DataOuInstante = std::variant<Data, Instante>;

// Tudo o que a página imprime, já resolvido por quem chama (o serviço de entrega do boleto).
struct DadosBoleto {
  std::string banco_codigo;      // "237"; impresso com o DV ("237-2")
  std::string banco_nome;
  std::string linha_digitavel;   // formatada, impressa no cabeçalho
  std::string codigo_barras;     // 44 dígitos, desenhados como barras
  DataOuInstante vencimento;
  Decimal valor;
  std::string nosso_numero;      // na forma impressa
  std::string agencia_codigo;
  std::string carteira;
  std::string numero_documento = "";
  std::optional<DataOuInstante> data_documento;
  std::optional<DataOuInstante> data_processamento;
  std::string especie_documento = "DM";
  std::string aceite = "N";
  std::string especie_moeda = "R$";
  std::string local_pagamento = "Pagável em qualquer banco até o vencimento.";
  std::string beneficiario = "";
  std::string beneficiario_documento = "";
  std::string pagador = "";
  std::string pagador_documento = "";
  std::string pagador_endereco = "";
  std::vector<std::string> instrucoes;   // só as cinco primeiras são impressas
  std::optional<Decimal> desconto;
  std::optional<Decimal> mora_multa;
  std::string pix_payload = "";          // vazio: sem QR
};

// Medidas em pontos (1 mm = 72 / 25,4 pontos).
inline constexpr double PONTOS_POR_MM = 72.0 / 25.4;
inline constexpr double LARGURA_PAGINA = 595;   // 210 mm cortados ao ponto inteiro
inline constexpr double ALTURA_PAGINA = 841;    // 297 mm
inline constexpr double MARGEM = 20 * PONTOS_POR_MM;
inline constexpr double LARGURA_UTIL = LARGURA_PAGINA - 2 * MARGEM;  // 481,61
// Elemento estreito de 0,28 mm, dentro da faixa 0,254-0,318 mm da norma do boleto.
inline constexpr double MODULO_ESTREITO = 0.8;
inline constexpr double FATOR_LARGA = 3;        // elemento largo de 2,4 pontos
inline constexpr double ALTURA_BARRAS = 13 * PONTOS_POR_MM;
inline constexpr double LADO_QR = 24 * PONTOS_POR_MM;

// Uma barra escura: deslocamento a partir do início do código e largura, em pontos.
struct Barra {
  double deslocamento = 0;
  double largura = 0;
};

// PDF de uma página com o boleto.
std::string gerar(const DadosBoleto& dados);
// PDF com um boleto por página, na ordem; lote vazio lança LayoutError
// "Nenhum boleto para imprimir.".
std::string gerar_varios(const std::vector<DadosBoleto>& lote);

// As barras escuras do código Intercalado 2 de 5 (início, pares de dígitos, fim). Considera só
// os dígitos; quantidade ímpar lança LayoutError.
std::vector<Barra> barras_i25(std::string_view digitos);
// Largura total do código em pontos (324 para os 44 dígitos do boleto).
double largura_barras(std::string_view digitos);

// Código do banco com o DV do módulo 11: "237" -> "237-2".
std::string codigo_banco_com_dv(std::string_view codigo);

namespace detail {
// Dinheiro impresso: 2 casas HALF_EVEN, milhar com ponto, vírgula nos centavos ("1.234,50");
// ausente dá texto vazio.
std::string dinheiro(const std::optional<Decimal>& valor);
// O fluxo de conteúdo de uma página de boleto (coordenadas do PDF).
std::string conteudo_pagina(const DadosBoleto& dados);
}  // namespace detail

}  // namespace quelta::boleto
