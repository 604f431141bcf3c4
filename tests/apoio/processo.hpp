// Apoio dos testes: executar um comando da shell e obter o que ele escreveu na saída padrão.
//
//   int status = 0;
//   std::string saida = apoio::executar("/usr/bin/python3 -c 'print(1)'", &status);
//
// O comando vai para /bin/sh tal como está: só para textos montados pelo próprio teste.
#pragma once

#include <string>

namespace apoio {

// Roda o comando (via popen), devolve a saída padrão inteira e, se pedido, o código de saída
// (o valor de WEXITSTATUS, ou -1 quando o processo não terminou normalmente).
std::string executar(const std::string& comando, int* status = nullptr);

// Põe o texto entre aspas simples para a shell ("it's" -> 'it'\''s').
std::string aspas_shell(const std::string& texto);

}  // namespace apoio
