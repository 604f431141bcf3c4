// Tabela em PDF: A4 (paisagem por padrão), título, legenda, faixa de cabeçalho, linhas zebradas e
// rodapé com a paginação; números, dinheiro, datas e documentos sempre inteiros. O arquivo é montado pela escrita de PDF do pacote de boletos.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>

#include "core/boleto/pdf_escrita.hpp"
#include "core/services/exportacao/exportacao_detalhe.hpp"
#include "core/services/exportacao/exportacao_service.hpp"

namespace quelta::exportacao {

namespace {

using boleto::Fonte;

constexpr double MARGEM = 32;
constexpr double TITULO = 14, CABECALHO = 9, CORPO = 8.5, ALTURA_LINHA = 15;
constexpr double FOLGA = 10;          // 4 pontos de cada lado da célula e um respiro
constexpr double MINIMO_TEXTO = 40;   // coluna de texto espremida até aqui, cortando com "..."
constexpr size_t AMOSTRA_TEXTO = 300;
// Corpos tentados, do normal ao menor legível. No retrato a letra desce só até RETRATO_MINIMO
// antes de a página virar paisagem, onde desce até o último.
constexpr double CORPOS[] = {8.5, 8, 7.5, 7, 6.5, 6, 5.5, 5};
constexpr double RETRATO_MINIMO = 7;

// Valor que não se corta: número, dinheiro, data, documento, código. Fora as colunas numéricas e
// de data pelo tipo, uma coluna de texto é inteira quando todo valor é feito de palavras com
// dígito ("12.ABC.345/01DE-35", "21/12/2026 14:30"), com no máximo uma sigla curta na frente
// ("NF 000123-7", "R$ 1,00"); "Leite 1L" é texto.
bool valor_inteiro(std::string_view v) {
  bool algum_digito = false;
  size_t palavra = 0;
  for (size_t i = 0; i < v.size();) {
    while (i < v.size() && v[i] == ' ') ++i;
    if (i >= v.size()) break;
    const size_t ini = i;
    bool digito = false;
    for (; i < v.size() && v[i] != ' '; ++i)
      if (v[i] >= '0' && v[i] <= '9') digito = true;
    if (digito) algum_digito = true;
    else if (palavra > 0 || i - ini > 3) return false;
    ++palavra;
  }
  return algum_digito;
}

bool coluna_inteira(const Coluna& c, const std::vector<Linha>& linhas, size_t j) {
  if (detail::tipo_numerico(c.tipo) || c.tipo == "data" || c.tipo == "instante") return true;
  bool algum = false;
  for (size_t i = 0; i < std::min(linhas.size(), AMOSTRA_TEXTO); ++i) {
    if (j >= linhas[i].size() || !linhas[i][j] || detail::apenas_brancos(*linhas[i][j])) continue;
    if (!valor_inteiro(*linhas[i][j])) return false;
    algum = true;
  }
  return algum;
}

// Larguras medidas uma vez, no corpo 1: a largura de um texto é proporcional ao corpo, e assim
// cada corpo tentado custa só contas. As colunas inteiras são medidas em todas as linhas (nenhum
// valor delas pode ser cortado); as de texto, na amostra.
struct Medidas {
  std::vector<double> maior_valor;  // por coluna, no corpo 1
  std::vector<double> titulo;       // em negrito, no corpo 1
};

Medidas medir(const std::vector<std::string>& rotulos, const std::vector<Linha>& linhas,
              const std::vector<bool>& inteira) {
  const size_t ncol = rotulos.size();
  Medidas m{std::vector<double>(ncol, 0), std::vector<double>(ncol, 0)};
  for (size_t j = 0; j < ncol; ++j) {
    const size_t ate = inteira[j] ? linhas.size() : std::min(linhas.size(), AMOSTRA_TEXTO);
    for (size_t i = 0; i < ate; ++i)
      if (j < linhas[i].size() && linhas[i][j])
        m.maior_valor[j] = std::max(m.maior_valor[j], boleto::largura(*linhas[i][j], 1, Fonte::REGULAR));
    m.titulo[j] = boleto::largura_winansi(rotulos[j], 1, Fonte::NEGRITO);
  }
  return m;
}

// As larguras das colunas num corpo: as inteiras recebem a largura do seu maior valor, as de
// texto dividem o resto em proporção à sua largura natural, nunca abaixo de MINIMO_TEXTO. Vazio
// quando nem assim cabe.
std::optional<std::vector<double>> planejar(const Medidas& m, const std::vector<bool>& inteira,
                                            double corpo, double util) {
  const size_t ncol = inteira.size();
  const double cabecalho = CABECALHO * corpo / CORPO;
  std::vector<double> natural(ncol), minimo(ncol);
  for (size_t j = 0; j < ncol; ++j) {
    const double maior = m.maior_valor[j] * corpo;
    const double titulo = m.titulo[j] * cabecalho;
    if (inteira[j]) {
      minimo[j] = maior + FOLGA;
      natural[j] = std::max(minimo[j], std::clamp(titulo + FOLGA, MINIMO_TEXTO, 0.35 * util));
    } else {
      natural[j] = std::clamp(std::max(maior, titulo) + FOLGA, MINIMO_TEXTO, 0.35 * util);
      minimo[j] = MINIMO_TEXTO;
    }
  }
  double soma_min = 0, soma_nat = 0;
  for (size_t j = 0; j < ncol; ++j) {
    soma_min += minimo[j];
    soma_nat += natural[j];
  }
  if (soma_min > util) return std::nullopt;
  std::vector<double> largura(ncol);
  if (soma_nat <= util) {
    // Tudo cabe: a sobra vai a todas, em proporção.
    for (size_t j = 0; j < ncol; ++j) largura[j] = util * natural[j] / soma_nat;
    return largura;
  }
  // Cada coluna parte do seu mínimo; a sobra vai ao que falta a cada uma para a natural.
  const double sobra = util - soma_min;
  for (size_t j = 0; j < ncol; ++j)
    largura[j] = minimo[j] + sobra * (natural[j] - minimo[j]) / (soma_nat - soma_min);
  return largura;
}

}  // namespace

std::string para_pdf(std::string_view titulo, const std::vector<Coluna>& colunas,
                     const std::vector<Linha>& linhas, bool paisagem, std::string_view rodape) {
  return para_pdf(titulo, colunas, linhas, paisagem, rodape, momento_local());
}

std::string para_pdf(std::string_view titulo, const std::vector<Coluna>& colunas,
                     const std::vector<Linha>& linhas, bool paisagem, std::string_view rodape,
                     const Momento& emitido_em) {
  const size_t ncol = colunas.size();
  // Textos passados a WinAnsi uma vez só: a medida, o corte e o desenho usam os mesmos bytes.
  std::vector<std::string> rotulos(ncol);
  std::vector<bool> numerica(ncol), inteira(ncol);
  for (size_t j = 0; j < ncol; ++j) {
    rotulos[j] = boleto::para_winansi(colunas[j].rotulo);
    numerica[j] = detail::tipo_numerico(colunas[j].tipo);
    inteira[j] = coluna_inteira(colunas[j], linhas, j);
  }

  // Números, dinheiro, datas e documentos nunca são cortados: primeiro encolhem as colunas de
  // texto, depois o corpo, e por fim a página vira paisagem. Se nem no menor corpo em paisagem
  // couber, o corpo diminui na medida exata para as colunas inteiras caberem.
  double corpo = CORPO;
  std::vector<double> largura;
  {
    const Medidas medidas = medir(rotulos, linhas, inteira);
    std::optional<std::vector<double>> plano;
    for (int volta = 0; volta < 2 && !plano; ++volta) {
      if (volta == 1) {
        if (paisagem) break;
        paisagem = true;
      }
      const double util = (paisagem ? 842 : 595) - 2 * MARGEM;
      for (double c : CORPOS)
        if ((paisagem || c >= RETRATO_MINIMO) && (plano = planejar(medidas, inteira, c, util))) {
          corpo = c;
          break;
        }
    }
    if (!plano) {
      paisagem = true;
      const double util = 842 - 2 * MARGEM;
      double c = CORPOS[std::size(CORPOS) - 1];
      for (int k = 0; k < 60 && !plano; ++k) plano = planejar(medidas, inteira, c *= 0.92, util);
      corpo = c;
      if (!plano) plano = std::vector<double>(ncol, util / static_cast<double>(ncol));
    }
    largura = std::move(*plano);
  }
  const double cabecalho = CABECALHO * corpo / CORPO;

  const double largura_pagina = paisagem ? 842 : 595;
  const double altura_pagina = paisagem ? 595 : 842;
  const double util = largura_pagina - 2 * MARGEM;
  const double topo = altura_pagina - MARGEM;
  const double inicio_tabela = topo - 46;
  const size_t por_pagina =
      std::max<size_t>(1, static_cast<size_t>((inicio_tabela - MARGEM - 18) / ALTURA_LINHA));
  std::vector<double> x(ncol);
  double cursor = MARGEM;
  for (size_t j = 0; j < ncol; ++j) {
    x[j] = cursor;
    cursor += largura[j];
  }

  const size_t paginas = std::max<size_t>(1, (linhas.size() + por_pagina - 1) / por_pagina);
  const std::string titulo_w = boleto::cortar_winansi(
      boleto::para_winansi(titulo), util, TITULO, Fonte::NEGRITO);
  char legenda[128];
  std::snprintf(legenda, sizeof legenda, "%zu registro(s) - emitido em %02d/%02d/%04d %02d:%02d",
                linhas.size(), emitido_em.dia, emitido_em.mes, emitido_em.ano, emitido_em.hora,
                emitido_em.minuto);
  const std::string rodape_w = boleto::para_winansi(rodape.empty() ? "Quelta Videro" : rodape);

  std::vector<std::string> conteudos;
  conteudos.reserve(paginas);
  for (size_t p = 0; p < paginas; ++p) {
    boleto::Fluxo f;
    f.reservar(4096 + por_pagina * ncol * 64);
    f.texto(MARGEM, topo - 14, TITULO, Fonte::NEGRITO, titulo_w);
    f.texto(MARGEM, topo - 28, 8, Fonte::REGULAR, legenda);
    if (ncol > 0) {
      f.cor(0.118, 0.227, 0.373);
      f.retangulo(MARGEM, inicio_tabela - 4, util, ALTURA_LINHA);
      f.cor(1, 1, 1);
      for (size_t j = 0; j < ncol; ++j)
        f.texto(x[j] + 4, inicio_tabela, cabecalho, Fonte::NEGRITO,
                boleto::cortar_winansi(rotulos[j], largura[j] - 8, cabecalho, Fonte::NEGRITO));
    }
    f.cor(0, 0, 0);
    const size_t de = p * por_pagina, ate = std::min(linhas.size(), de + por_pagina);
    double y = inicio_tabela;
    for (size_t i = de; i < ate; ++i) {
      y -= ALTURA_LINHA;
      if ((i - de) % 2 == 1) {
        f.cor(0.957, 0.965, 0.976);
        f.retangulo(MARGEM, y - 4, util, ALTURA_LINHA);
        f.cor(0, 0, 0);
      }
      const Linha& l = linhas[i];
      for (size_t j = 0; j < ncol && j < l.size(); ++j) {
        if (!l[j] || l[j]->empty()) continue;
        std::string t = boleto::para_winansi(*l[j]);
        if (!inteira[j]) t = boleto::cortar_winansi(t, largura[j] - 8, corpo);
        double tx = numerica[j] ? x[j] + largura[j] - 4 - boleto::largura_winansi(t, corpo)
                                : x[j] + 4;
        f.texto(tx, y, corpo, Fonte::REGULAR, t);
      }
    }
    const std::string paginacao =
        "Pagina " + std::to_string(p + 1) + " de " + std::to_string(paginas);
    const double lp = boleto::largura_winansi(paginacao, 7.5);
    // O rodapé dado pelo chamador é cortado antes da paginação, para não a encobrir.
    f.texto(MARGEM, 26, 7.5, Fonte::REGULAR,
            boleto::cortar_winansi(rodape_w, util - lp - 12, 7.5));
    f.texto(largura_pagina - MARGEM - lp, 26, 7.5, Fonte::REGULAR, paginacao);
    conteudos.push_back(f.tirar());
  }
  return boleto::montar_pdf(conteudos, largura_pagina, altura_pagina);
}

}  // namespace quelta::exportacao
